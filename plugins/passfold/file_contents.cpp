// Reading a whole file into one block.
#include "plugins/passfold/file_contents.h"

#include <cerrno>
#include <cstring>

#include "common/memory.h"
#include "plugins/passfold/file_status.h"

FileContentsOutcome read_file_contents(const char *path, uint64_t limit, char **contents, size_t *length)
{
    *contents = nullptr;
    *length = 0;
    OpenedFile file;
    uint64_t size = 0;
    FileOpenOutcome opened = file_open_regular(path, &file, &size);
    if (opened == file_not_regular)
        return contents_not_regular;
    if (opened != file_opened)
        return contents_failed;
    if (size >= limit) {
        file_close(file);
        errno = EFBIG;
        return contents_failed;
    }
    // Room for the contents the open file has, one byte to see the end of
    // the file there, and the spare byte.
    size_t capacity = static_cast<size_t>(size) + 2;
    char *block = static_cast<char *>(xmalloc(capacity));
    size_t used = 0;
    for (;;) {
        int64_t got = file_read(file, block + used, capacity - 1 - used);
        if (got < 0) {
            int saved = errno;
            file_close(file);
            xrelease(block);
            errno = saved != 0 ? saved : EIO;
            return contents_failed;
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
        if (used < capacity - 1)
            continue;
        // The file grew since it was opened.
        if (capacity - 1 >= limit) {
            file_close(file);
            xrelease(block);
            errno = EFBIG;
            return contents_failed;
        }
        uint64_t doubled = uint64_t(capacity) * 2;
        size_t larger = static_cast<size_t>(doubled < limit + 1 ? doubled : limit + 1);
        char *grown = static_cast<char *>(xmalloc(larger));
        memcpy(grown, block, used);
        xrelease(block);
        block = grown;
        capacity = larger;
    }
    file_close(file);
    *contents = block;
    *length = used;
    return contents_read;
}

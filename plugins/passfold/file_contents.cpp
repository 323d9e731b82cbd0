// Reading a whole file into one block.
#include "plugins/passfold/file_contents.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/memory.h"

char *read_file_contents(const char *path, uint64_t size_hint, uint64_t limit, size_t *length)
{
    if (size_hint >= limit) {
        errno = EFBIG;
        return nullptr;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // Room for the expected contents, one byte to see the end of the file
    // there, and the spare byte.
    size_t capacity = static_cast<size_t>(size_hint) + 2;
    char *block = static_cast<char *>(xmalloc(capacity));
    size_t used = 0;
    for (;;) {
        used += fread(block + used, 1, capacity - 1 - used, file);
        if (used < capacity - 1)
            break;
        // The file grew since its size was taken.
        if (capacity - 1 >= limit) {
            fclose(file);
            xrelease(block);
            errno = EFBIG;
            return nullptr;
        }
        uint64_t doubled = uint64_t(capacity) * 2;
        size_t larger = static_cast<size_t>(doubled < limit + 1 ? doubled : limit + 1);
        char *grown = static_cast<char *>(xmalloc(larger));
        memcpy(grown, block, used);
        xrelease(block);
        block = grown;
        capacity = larger;
    }
    int failed = ferror(file);
    int saved = errno;
    fclose(file);
    if (failed) {
        xrelease(block);
        errno = saved != 0 ? saved : EIO;
        return nullptr;
    }
    *length = used;
    return block;
}

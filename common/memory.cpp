#include "common/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reports the failed allocation the way perror does and ends the process.
[[noreturn]] void allocation_failed(const char *label)
{
    if (errno == 0)
        errno = ENOMEM;
    perror(label);
    exit(1);
}

}  // namespace

void *xmalloc(size_t count)
{
    if (count == 0)
        count = 1;
    void *block = malloc(count);
    if (block == nullptr)
        allocation_failed("malloc");
    return block;
}

void *xcalloc(int count, size_t size)
{
    if (count <= 0)
        count = 1;
    if (size == 0)
        size = 1;
    // calloc checks count x size for overflow itself and fails cleanly.
    void *block = calloc(static_cast<size_t>(count), size);
    if (block == nullptr)
        allocation_failed("xcalloc");
    return block;
}

void *xresize(void *block, size_t count)
{
    if (count == 0)
        count = 1;
    void *resized = realloc(block, count);
    if (resized == nullptr)
        allocation_failed("realloc");
    return resized;
}

char *xstrdup(const char *text)
{
    if (text == nullptr) {
        fputs("xstrdup: tried to dup a NULL pointer!\n", stderr);
        exit(1);
    }
    size_t length = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(length));
    if (copy == nullptr)
        allocation_failed("malloc");
    memcpy(copy, text, length);
    return copy;
}

void xrelease(void *block)
{
    free(block);
}

#include "common/describe_errno.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
// glibc no longer exports sys_nerr; its table ends with the highest number
// that has a name.
static int count_glibc_error_texts(void)
{
    int n = 4096;
    while (n > 0 && strerrorname_np(n - 1) == nullptr)
        n--;
    return n;
}
#endif

// The number of error texts the C library has: every number below it has a
// text of its own, also one that the library leaves unnamed inside its
// table ("Unknown error 41").
static int error_text_count(void)
{
#if defined(__GLIBC__)
    static const int count = count_glibc_error_texts();
    return count;
#elif defined(_WIN32)
    return _sys_nerr;
#else
    return 4096;
#endif
}

const char *describe_errno(void)
{
    static char buffer[512];
    int number = errno;
    if (number < 0 || number >= error_text_count())
        return "Unknown";
    snprintf(buffer, sizeof buffer, "(%d) %s", number, strerror(number));
    return buffer;
}

#include "common/describe_errno.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Whether the C library has a text of its own for the error number.
static int error_number_known(int number)
{
#if defined(__GLIBC__)
    return strerrorname_np(number) != nullptr;
#elif defined(_WIN32)
    return number < _sys_nerr;
#else
    return number < 4096;
#endif
}

const char *describe_errno(void)
{
    static char buffer[512];
    int number = errno;
    if (number < 0 || !error_number_known(number))
        return "Unknown";
    snprintf(buffer, sizeof buffer, "(%d) %s", number, strerror(number));
    return buffer;
}

#include "common/describe_errno.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/c_library.h"

const char *describe_errno(void)
{
    static char buffer[512];
    int number = errno;
    if (number < 0 || number >= c_library_error_count())
        return "Unknown";
    snprintf(buffer, sizeof buffer, "(%d) %s", number, strerror(number));
    return buffer;
}

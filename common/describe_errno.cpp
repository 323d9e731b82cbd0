/*
 * Reads errno before any library call can change it, then joins the number and its text.
 */
#include "common/describe_errno.h"

#include <cerrno>
#include <cstdio>

#include "common/c_library.h"

const char *describe_errno(void)
{
    static char buffer[512];
    int number = errno;
    const char *text = c_library_error_text(number);
    if (text == nullptr)
        return "Unknown";
    snprintf(buffer, sizeof buffer, "(%d) %s", number, text);
    return buffer;
}

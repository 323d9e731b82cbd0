// Writing diagnostic lines.
#include "plugins/dirbind/diagnostic.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void diagnostic_line(const char *format, ...)
{
    char line[512];
    int used = snprintf(line, sizeof line, "dirbind: ");
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line + used, sizeof line - static_cast<size_t>(used), format, arguments);
    va_end(arguments);
    size_t length = strlen(line);
    if (length == sizeof line - 1)
        length--;  // room for the line end
    line[length] = '\n';
    // One write, so lines from several threads do not interleave.
    fwrite(line, 1, length + 1, stderr);
    fflush(stderr);
}

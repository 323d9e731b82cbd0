/*
 * Builds one line in buffers on the stack and hands it to stderr in one piece.
 */
#include "common/diagnostic.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/text.h"

void diagnostic_line(const char *name, const char *format, ...)
{
    char text[diagnostic_text_limit + 1];
    va_list arguments;
    va_start(arguments, format);
    int wanted = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (wanted < 0)
        text[0] = '\0';
    char line[64 + sizeof text + 1];
    copy_bounded(line, name, 64);
    append_bounded(line, sizeof line, ": ");
    append_bounded(line, sizeof line, text);
    size_t length = strlen(line);  // always below sizeof line - 1: room for the line end
    // The line end replaces the terminator, which fwrite does not need because it is given the
    // length.
    line[length] = '\n';
    fwrite(line, 1, length + 1, stderr);
    fflush(stderr);
}

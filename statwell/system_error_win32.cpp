#include "statwell/system_error.h"

#include <windows.h>

#include <cstdio>

// The message is asked for in UTF-16 and written in UTF-8, as the pages
// and lines are, whatever the system's ANSI code page.
void describe_system_error(const char *step, unsigned long code, char *error, size_t size)
{
    wchar_t wide[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, wide,
                                  sizeof wide / sizeof wide[0], nullptr);
    while (length > 0 && (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' || wide[length - 1] == L' ' ||
                          wide[length - 1] == L'.'))
        length--;
    char message[768];
    int bytes = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), message,
                                                 sizeof message - 1, nullptr, nullptr)
                           : 0;
    message[bytes > 0 ? bytes : 0] = '\0';
    snprintf(error, size, "%s: %s (error %lu)", step, bytes > 0 ? message : "failed", code);
}

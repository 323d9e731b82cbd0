/*
 * Asks Windows for an error code's message, trims its tail and puts it after the step's name; a
 * code without a message gives "STEP: failed (error CODE)".
 */
#include "statwell/system_error.h"

#include <windows.h>

#include <cstdio>

void describe_system_error(const char *step, unsigned long code, char *error, size_t size)
{
    char message[256];
    // IGNORE_INSERTS matters: no arguments are passed for placeholders like %1.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, message,
                                  sizeof message, nullptr);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' || message[length - 1] == ' ' ||
                          message[length - 1] == '.'))
        length--;
    message[length] = '\0';
    snprintf(error, size, "%s: %s (error %lu)", step, length > 0 ? message : "failed", code);
}

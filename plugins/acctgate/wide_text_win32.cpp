#include "plugins/acctgate/wide_text.h"

#include <windows.h>

// One conversion from code_page with flags; the result is whole or empty.
static int convert(UINT code_page, DWORD flags, const char *text, wchar_t *wide, size_t count)
{
    int converted = MultiByteToWideChar(code_page, flags, text, -1, wide, static_cast<int>(count));
    if (converted <= 0)
        wide[0] = L'\0';
    return converted > 0;
}

int wide_from_text(const char *text, wchar_t *wide, size_t count)
{
    if (count == 0)
        return 0;
    wide[0] = L'\0';
    if (text == nullptr)
        return 0;
    if (convert(CP_UTF8, MB_ERR_INVALID_CHARS, text, wide, count))
        return 1;
    // Not UTF-8, or too long: only the first is worth a second reading.
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return 0;
    return convert(CP_ACP, 0, text, wide, count);
}

int text_from_wide(const wchar_t *wide, char *text, size_t size)
{
    if (size == 0)
        return 0;
    int converted = WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, static_cast<int>(size), nullptr, nullptr);
    if (converted <= 0)
        text[0] = '\0';
    return converted > 0;
}

#include "common/wide_text.h"

#include <windows.h>

namespace {

// One conversion from code_page with flags; the result is whole or empty.
// Returns 0, or -1 when it does not convert or fit.
int convert(UINT code_page, DWORD flags, const char *text, wchar_t *wide, size_t count)
{
    int converted = MultiByteToWideChar(code_page, flags, text, -1, wide, static_cast<int>(count));
    if (converted <= 0)
        wide[0] = L'\0';
    return converted > 0 ? 0 : -1;
}

}  // namespace

int wide_from_text(const char *text, wchar_t *wide, size_t count)
{
    if (count == 0)
        return -1;
    wide[0] = L'\0';
    if (text == nullptr)
        return -1;
    if (convert(CP_UTF8, MB_ERR_INVALID_CHARS, text, wide, count) == 0)
        return 0;
    // Not UTF-8, or too long: only the first is worth a second reading.
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return -1;
    return convert(CP_ACP, 0, text, wide, count);
}

int text_from_wide(const wchar_t *wide, char *text, size_t size)
{
    if (size == 0)
        return -1;
    int converted = WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, static_cast<int>(size), nullptr, nullptr);
    if (converted <= 0)
        text[0] = '\0';
    return converted > 0 ? 0 : -1;
}

#include "common/wide_text.h"

#include <windows.h>

#include "common/memory.h"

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

wchar_t *wide_file_name(const char *path)
{
    // The length first, so the block is as long as the name: the strict
    // UTF-8 reading when it is one, else the ANSI code page's.
    UINT code_page = CP_UTF8;
    int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (count <= 0) {
        code_page = CP_ACP;
        count = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    }
    if (count <= 0 || count > wide_path_size)
        return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(xmalloc(static_cast<size_t>(count) * sizeof(wchar_t)));
    if (convert(code_page, code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, path, wide, count) != 0) {
        xrelease(wide);
        return nullptr;
    }
    return wide;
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

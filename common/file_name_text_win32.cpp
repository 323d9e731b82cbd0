#include "common/file_name_text.h"

#include <windows.h>

#include "common/memory.h"
#include "common/wide_text.h"

namespace {

// A wide text in UTF-8, in a block of its own; null when it does not convert.
char *utf8_copy(const wchar_t *wide)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return nullptr;
    char *text = static_cast<char *>(xmalloc(static_cast<size_t>(bytes)));
    if (text_from_wide(wide, text, static_cast<size_t>(bytes)) != 0) {
        xrelease(text);
        return nullptr;
    }
    return text;
}

}  // namespace

const char *environment_file_name(const char *name)
{
    wchar_t wide_name[256];
    if (wide_from_text(name, wide_name, sizeof wide_name / sizeof wide_name[0]) != 0)
        return nullptr;
    DWORD count = GetEnvironmentVariableW(wide_name, nullptr, 0);
    if (count == 0)
        return nullptr;
    wchar_t *value = static_cast<wchar_t *>(xmalloc(count * sizeof(wchar_t)));
    DWORD got = GetEnvironmentVariableW(wide_name, value, count);
    char *text = got > 0 && got < count ? utf8_copy(value) : nullptr;
    xrelease(value);
    return text;
}

namespace {

// What the C runtime's start takes besides the arguments.
struct RuntimeStart {
    int new_mode;
};

}  // namespace

// The C runtime's own split of the wide command line, with the rules that
// made argv (msvcrt.dll exports it for programs that start at wmain).
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***environment, int expand, RuntimeStart *start);

// The arguments are taken from the wide command line only when it splits
// into as many as the C runtime found, so each one stands where it did.
char **command_line_file_names(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = nullptr;
    wchar_t **environment = nullptr;
    RuntimeStart start = {0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &start) != 0 || wide == nullptr || count != argc)
        return argv;
    char **texts = static_cast<char **>(xcalloc(argc + 1, sizeof(char *)));
    for (int i = 0; i < argc; i++) {
        texts[i] = utf8_copy(wide[i]);
        if (texts[i] == nullptr)
            texts[i] = argv[i];
    }
    return texts;
}

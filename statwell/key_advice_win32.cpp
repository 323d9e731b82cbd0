#include "statwell/key_advice.h"

#include <windows.h>

#include "common/text.h"

const char key_advice_how[] = "run in PowerShell as an administrator";

// Appends word as a PowerShell string in single quotes, where nothing is
// expanded ($ included) and a quote is written twice.
static void append_word(char *destination, size_t size, const char *word)
{
    append_bounded(destination, size, "'");
    for (const char *p = word; *p != '\0'; p++) {
        char one[2] = {*p, '\0'};
        append_bounded(destination, size, *p == '\'' ? "''" : one);
    }
    append_bounded(destination, size, "'");
}

// The running program's own file, for the command that names it.
static const char *program_path(void)
{
    static char path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return "statwell.exe";
    return path;
}

// The program's own --make-key, which makes the folder, the key from the
// system's random source, and its access list by SID.
void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int replace)
{
    append_bounded(destination, size, "& ");
    append_word(destination, size, program_path());
    append_bounded(destination, size, replace ? " --make-key --replace --owner " : " --make-key --owner ");
    append_word(destination, size, user);
    append_bounded(destination, size, " ");
    append_word(destination, size, path);
    append_bounded(destination, size, "\n");
}

// The Administrators group by its SID, whose name differs from language to
// language.
void append_key_ownership(char *destination, size_t size, const char *path, const char *user)
{
    append_bounded(destination, size, "icacls ");
    append_word(destination, size, path);
    append_bounded(destination, size, " /inheritance:r /grant:r ");
    char grant[512];
    copy_bounded(grant, user, sizeof grant);
    append_bounded(grant, sizeof grant, ":R");
    append_word(destination, size, grant);
    append_bounded(destination, size, " '*S-1-5-32-544:F'\n");
}

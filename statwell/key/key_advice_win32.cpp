#include "statwell/key/key_advice.h"

#include <windows.h>

#include "common/text.h"
#include "common/wide_text.h"

const char key_advice_how[] = "run in PowerShell as an administrator";

// A PowerShell string in single quotes, where nothing is expanded ($
// included) and a quote is written twice.
void append_shell_word(char *destination, size_t size, const char *word)
{
    append_single_quoted(destination, size, word, "''");
}

// PowerShell's call operator runs a program named by a quoted path, in
// UTF-8 as the page is.
void append_program_command(char *destination, size_t size)
{
    wchar_t wide[MAX_PATH + 1];
    char path[3 * MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH + 1);
    int known = length > 0 && length < MAX_PATH + 1 && text_from_wide(wide, path, sizeof path) == 0;
    append_bounded(destination, size, "& ");
    append_shell_word(destination, size, known ? path : "statwell.exe");
}

// SYSTEM, Administrators, Everyone, Users and Authenticated Users by their
// SIDs, whose names differ from language to language; the groups that the
// key's reader refuses lose what they were granted.
void append_key_ownership(char *destination, size_t size, const char *path, const char *user)
{
    append_bounded(destination, size, "icacls ");
    append_shell_word(destination, size, path);
    append_bounded(destination, size, " /inheritance:r /grant:r ");
    char grant[512];
    copy_bounded(grant, user, sizeof grant);
    append_bounded(grant, sizeof grant, ":R");
    append_shell_word(destination, size, grant);
    append_bounded(destination, size,
                   " '*S-1-5-18:F' '*S-1-5-32-544:F' /remove:g '*S-1-1-0' '*S-1-5-32-545' '*S-1-5-11'\n");
}

// SYSTEM and Administrators by SID, inherited by what the folder holds.
void append_folder_protection(char *destination, size_t size, const char *folder, const char *user)
{
    append_bounded(destination, size, "icacls ");
    append_shell_word(destination, size, folder);
    append_bounded(destination, size, " /inheritance:r /grant:r '*S-1-5-18:(OI)(CI)F' '*S-1-5-32-544:(OI)(CI)F' ");
    char grant[512];
    copy_bounded(grant, user, sizeof grant);
    append_bounded(grant, sizeof grant, ":(OI)(CI)RX");
    append_shell_word(destination, size, grant);
    append_bounded(destination, size, "\n");
}

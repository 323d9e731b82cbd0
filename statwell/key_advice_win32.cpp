#include "statwell/key_advice.h"

#include <cstring>

#include "common/text.h"

const char key_advice_how[] = "run in PowerShell as an administrator";

// The last '\\' or '/' of path, or null.
static const char *last_separator(const char *path)
{
    const char *found = nullptr;
    for (const char *p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            found = p;
    return found;
}

// PowerShell lines for an administrator: the folder, 32 bytes from the
// system's random source, then an access list of the user and the
// administrators only.
void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int make_folder)
{
    const char *separator = last_separator(path);
    if (make_folder && separator != nullptr && separator != path)
        append_format(destination, size, "New-Item -ItemType Directory -Force '%.*s'; ",
                      static_cast<int>(separator - path), path);
    append_format(destination, size,
                  "$key = New-Object byte[] 32; [Security.Cryptography.RandomNumberGenerator]::Create().GetBytes($key); "
                  "[IO.File]::WriteAllBytes('%s', $key); ",
                  path);
    append_key_ownership(destination, size, path, user);
}

void append_key_ownership(char *destination, size_t size, const char *path, const char *user)
{
    append_format(destination, size, "icacls '%s' /inheritance:r /grant:r \"%s:R\" \"Administrators:F\"\n", path,
                  user);
}

#include "statwell/key_advice.h"

#include <cstring>

#include "common/text.h"

const char key_advice_how[] = "run as root";

// A shell line for root: the folder, the key under umask 077, its owner and
// mode.
void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int make_folder)
{
    const char *slash = strrchr(path, '/');
    if (make_folder && slash != nullptr && slash != path)
        append_format(destination, size, "install -d -m 0755 %.*s && ", static_cast<int>(slash - path), path);
    append_format(destination, size,
                  "sh -c 'umask 077 && head -c 32 /dev/urandom > %s' && chown %s %s && chmod 0400 %s\n", path, user,
                  path, path);
}

void append_key_ownership(char *destination, size_t size, const char *path, const char *user)
{
    append_format(destination, size, "chown %s %s && chmod 0400 %s\n", user, path, path);
}

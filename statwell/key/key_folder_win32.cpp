#include "statwell/key/key_folder.h"

#include <cstring>

#include "common/text.h"

// Either slash separates; the folder of a name right below a drive's root
// ("C:\token.key") or the current drive's ("\token.key") keeps its
// separator, since "C:" alone means the drive's current folder.
int key_path_split(const char *path, char *folder, size_t folder_size, char *name, size_t name_size)
{
    const char *separator = nullptr;
    for (const char *p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            separator = p;
    const char *last = separator != nullptr ? separator + 1 : path;
    if (last[0] == '\0' || strlen(last) >= name_size)
        return -1;
    copy_bounded(name, last, name_size);
    if (separator == nullptr) {
        copy_bounded(folder, ".", folder_size);
        return 0;
    }
    size_t length = static_cast<size_t>(separator - path);
    if (length == 0 || (length == 2 && path[1] == ':'))
        length++;
    if (length >= folder_size)
        return -1;
    memcpy(folder, path, length);
    folder[length] = '\0';
    return 0;
}

/*
 * Cuts a key's path at its last slash, opens the folder part as a directory, and judges a folder
 * by its owner and mode. Opening and judging both split through key_path_split, so the folder
 * opened and the one named in a reason agree. The status judged is the caller's; key_read takes it
 * from the opened descriptor.
 */
#include "statwell/key/key_folder.h"
#include "statwell/key/key_folder_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"

int key_path_split(const char *path, char *folder, size_t folder_size, char *name, size_t name_size)
{
    const char *slash = strrchr(path, '/');
    const char *last = slash != nullptr ? slash + 1 : path;
    if (last[0] == '\0' || strlen(last) >= name_size)
        return -1;
    copy_bounded(name, last, name_size);
    if (slash == nullptr) {
        copy_bounded(folder, ".", folder_size);
        return 0;
    }
    // For /token.key the folder is the slash itself, length 1; for /etc/token.key it is /etc,
    // length 4.
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= folder_size)
        return -1;
    memcpy(folder, path, length);
    folder[length] = '\0';
    return 0;
}

int key_folder_open(const char *path, char *name, size_t name_size)
{
    char folder[4096];
    if (key_path_split(path, folder, sizeof folder, name, name_size) != 0) {
        size_t length = strlen(path);
        // A closing slash names a folder instead of a file, hence EISDIR.
        errno = length > 0 && path[length - 1] == '/' ? EISDIR : ENAMETOOLONG;
        return -1;
    }
    return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int key_folder_protected(const struct stat *folder, const char *path, uid_t owner, char *reason, size_t size)
{
    char name[256];
    char where[4096];
    if (key_path_split(path, where, sizeof where, name, sizeof name) != 0)
        copy_bounded(where, path, sizeof where);
    copy_bounded(reason, "", size);
    unsigned mode = static_cast<unsigned>(folder->st_mode & 07777);
    // Ownership comes first, since a folder's owner can change its mode at will. The sticky bit
    // earns no exception: 1777 is refused as writable by every account.
    if (folder->st_uid != 0 && folder->st_uid != owner)
        append_format(reason, size, "the folder %s belongs to uid %lu, neither root nor the key's owner (uid %lu)",
                      where, static_cast<unsigned long>(folder->st_uid), static_cast<unsigned long>(owner));
    else if (mode & S_IWOTH)
        append_format(reason, size, "the folder %s may be written by every account (mode %04o)", where, mode);
    else if (mode & S_IWGRP)
        append_format(reason, size, "the folder %s may be written by its group (mode %04o)", where, mode);
    else
        return 1;
    return 0;
}

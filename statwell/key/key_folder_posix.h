// The POSIX rule for the folder of a key: only root and the key's owner may
// write it, since whoever may write it can put a file or a link of their own
// at the key's name. For the POSIX back ends of key_file and key_read.
#ifndef STATWELL_KEY_FOLDER_POSIX_H
#define STATWELL_KEY_FOLDER_POSIX_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// Opens the folder of path (split as key_path_split does) as a directory,
// its last name into name. Returns the descriptor, or -1 with errno set
// (ENAMETOOLONG when a part does not fit).
int key_folder_open(const char *path, char *name, size_t name_size);

// Whether the folder whose status is folder may be written by root and
// owner only. When not, why, into reason ("FOLDER may be written by its
// group (mode 0775)").
int key_folder_protected(const struct stat *folder, const char *path, uid_t owner, char *reason, size_t size);

#endif

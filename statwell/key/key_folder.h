// The folder of a key file: the key is always reached by its last name
// from the folder that holds it, so that what is checked is what is read
// or replaced. One back end per platform (_posix, _win32); the POSIX one
// adds the folder's rule (key_folder_posix.h).
#ifndef STATWELL_KEY_FOLDER_H
#define STATWELL_KEY_FOLDER_H

#include <cstddef>

// Splits path at its last separator into folder and name: "." for a bare
// name, the root itself for a name right below it. Returns 0, or -1 when
// path ends in a separator or a part does not fit.
int key_path_split(const char *path, char *folder, size_t folder_size, char *name, size_t name_size);

#endif

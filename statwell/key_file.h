// The platform's part of making the token key file: a file made exclusively
// and readable by its owner only, and putting it in place. One back end per
// platform (_posix, _win32).
#ifndef STATWELL_KEY_FILE_H
#define STATWELL_KEY_FILE_H

#include <cstddef>

// How a step ended; every failure also leaves the system's text in error.
enum KeyFileResult {
    key_file_done = 0,
    key_file_exists,         // something is already at the path
    key_file_no_permission,  // the system refused the running account
    key_file_no_user,        // the account named is not known
    key_file_failed          // any other failure
};

// Makes the file path, which must not exist (nothing there is followed or
// replaced), holding count bytes and readable by one account only: user
// when given; else, when like names an existing file, the account that
// file is for; else the running account. On POSIX the file belongs to that
// account and its primary group, mode 0400; on Windows its access list,
// not inherited, grants that account read and the Administrators group
// full control, by SID. A missing last folder of path is made first. On
// failure nothing is left at path.
KeyFileResult key_file_create(const char *path, const unsigned char *bytes, size_t count, const char *user,
                              const char *like, char *error, size_t size);

// Puts the file at from in the place of to in one step: with replace over
// whatever is there, else only when nothing is there. from is gone after
// success and still there after a failure.
KeyFileResult key_file_install(const char *from, const char *to, int replace, char *error, size_t size);

// Whether anything (a file, a link, a folder) is at path.
int key_file_present(const char *path);

// Removes the file at path; nothing when there is none.
void key_file_remove(const char *path);

#endif

// The platform's part of making the token key file: a new file, readable
// by one account only, put at its place in one step from inside its
// folder. One back end per platform (_posix, _win32).
#ifndef STATWELL_KEY_FILE_H
#define STATWELL_KEY_FILE_H

#include <cstddef>

// How it ended; every failure also leaves a text in error: the system's,
// or why the folder or the result is refused.
enum KeyFileResult {
    key_file_done = 0,
    key_file_exists,         // something is already at the path
    key_file_no_permission,  // the system refused the running account
    key_file_no_user,        // the account named is not known
    key_file_folder_open,    // others than root and the key's owner may write the folder
    key_file_changed,        // after the step, the path holds something else than the key made
    key_file_failed          // any other failure
};

// Puts a file holding count bytes at path, readable by one account only:
// user when given (a name; on POSIX also a numeric uid, on Windows also a
// SID string S-1-...); else, with replace, the account the regular file at
// path is for; else the running account. The file is made under a name
// of path's name followed by fresh (on POSIX a private folder of that
// name: no link is followed, nothing is overwritten) and then put at path: with replace
// over what is there, else only when nothing is. On POSIX the file gets
// the account's uid and primary group and mode 0400, and the folder must
// be writable by root and that account only; on Windows the file's access
// list, not inherited, lets that account read and SYSTEM and
// Administrators have full control. A missing last folder of path is made
// first (on Windows with such a list, inherited by what it holds). On
// failure the fresh file is gone and path is as it was.
KeyFileResult key_file_make(const char *path, const char *fresh, const unsigned char *bytes, size_t count,
                            const char *user, int replace, char *error, size_t size);

#endif

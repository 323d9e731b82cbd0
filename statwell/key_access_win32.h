// The access list a Windows key file is made with, apart from the file so
// that it can be checked where the system keeps no list of its own (Wine
// derives one from the POSIX mode).
#ifndef STATWELL_KEY_ACCESS_WIN32_H
#define STATWELL_KEY_ACCESS_WIN32_H

#include <windows.h>

#include "statwell/key_file.h"

// A security descriptor and the list it points into.
struct KeyAccess {
    SECURITY_DESCRIPTOR descriptor;
    alignas(void *) unsigned char acl[sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
};

// Fills access with a protected list, in this order: the account user (the
// running one when null) may read, BUILTIN\Administrators (S-1-5-32-544)
// has full control. key_file_no_user when user names no account.
KeyFileResult key_access_make(const char *user, KeyAccess *access, char *error, size_t size);

#endif

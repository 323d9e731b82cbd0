// The access lists of a Windows key file and of the folder made for it,
// apart from the files so that they can be checked where the system keeps
// no list of its own (Wine derives one from the POSIX mode).
#ifndef STATWELL_KEY_ACCESS_WIN32_H
#define STATWELL_KEY_ACCESS_WIN32_H

#include <windows.h>

#include "statwell/key/key_file.h"

// What the list is for: the key file, or the folder that holds it.
enum KeyAccessKind { key_access_file, key_access_folder };

// A security descriptor, the list it points into and the owner it names.
struct KeyAccess {
    SECURITY_DESCRIPTOR descriptor;
    alignas(void *) unsigned char acl[sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
    alignas(void *) unsigned char owner[SECURITY_MAX_SID_SIZE];
};

// Fills access with a protected list, in this order: the account user may
// read (a folder: read and enter), SYSTEM (S-1-5-18) and
// BUILTIN\Administrators (S-1-5-32-544) have full control; a folder's
// entries are inherited by what it holds. The owner is Administrators, as
// the key's reader wants it whoever made it; a process that may not name
// that owner drops it (key_access_without_owner). user is an account name,
// a SID string (S-1-...), or null for the running account;
// key_file_no_user when it names none. Names are read as wide_text.h says.
KeyFileResult key_access_make(const char *user, KeyAccessKind kind, KeyAccess *access, char *error, size_t size);

// Takes the owner out of access, so that the system gives the creator's.
void key_access_without_owner(KeyAccess *access);

#endif

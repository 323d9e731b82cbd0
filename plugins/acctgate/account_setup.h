// What the account services know of the configuration, for the checks that
// acctgate makes at each Init: whether the group exists, whether the logon
// has a service configuration of its own, and whether its password check
// can read the password hashes it needs. One back end per platform
// in its own file; the answers never decide a request.
#ifndef PLUGINS_ACCTGATE_ACCOUNT_SETUP_H
#define PLUGINS_ACCTGATE_ACCOUNT_SETUP_H

#include <cstddef>

// The thing exists, is missing, or the back end cannot tell.
enum AccountPresence { account_present, account_missing, account_unknown };

// Whether the local group named group exists.
AccountPresence account_group_presence(const char *group);

// Whether the logon's own service configuration exists. When it is missing,
// where (size bytes) receives a short text naming what was looked for;
// otherwise where is left empty.
AccountPresence account_service_presence(char *where, size_t size);

// Whether the password check can read the local password hashes it needs.
// account_missing when it checks them itself in a file this process cannot
// read (pam_unix and /etc/shadow, to a process outside the group shadow):
// it can then check only the password of the user the process runs as.
// runner (size bytes) then receives that user's name (its number when it
// has none), and hashes (hashes_size bytes) the file's path; both are left
// empty otherwise. account_present when the hashes can be read or are not
// needed; account_unknown when the back end cannot tell.
AccountPresence account_hash_access(char *runner, size_t size, char *hashes, size_t hashes_size);

#endif

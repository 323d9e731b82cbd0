// What the account services know of the configuration, for the checks that
// acctgate makes at each Init: whether the group exists, and whether the
// logon has a service configuration of its own. One back end per platform
// in its own file; the answers never decide a request.
#ifndef PLUGINS_ACCTGATE_ACCOUNT_SETUP_H
#define PLUGINS_ACCTGATE_ACCOUNT_SETUP_H

#include <cstddef>

// The thing exists, is missing, or the back end cannot tell; or it exists
// under a name that differs in letter case only (the system ignores case
// where the membership check does not).
enum AccountPresence { ACCOUNT_PRESENT, ACCOUNT_MISSING, ACCOUNT_UNKNOWN, ACCOUNT_OTHER_CASE };

// Whether the local group named group exists. For ACCOUNT_OTHER_CASE,
// real_name (size bytes) receives the system's name for it; otherwise it
// is left empty.
AccountPresence account_group_presence(const char *group, char *real_name, size_t size);

// Whether the logon's own service configuration exists. When it is missing,
// where (size bytes) receives a short text naming what was looked for;
// otherwise where is left empty.
AccountPresence account_service_presence(char *where, size_t size);

#endif

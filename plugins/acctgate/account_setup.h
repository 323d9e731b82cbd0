// What the account services know of the configuration, for the checks that
// acctgate makes at each Init: whether the group exists, and whether the
// logon has a service configuration of its own. One back end per platform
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

#endif

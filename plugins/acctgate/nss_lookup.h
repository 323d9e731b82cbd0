// The reentrant NSS look-ups (getpwnam_r, getgrgid_r, getgrnam_r ...) of
// the POSIX back ends, each in a buffer that grows while the entry does not
// fit: one rule for all of them.
#ifndef PLUGINS_ACCTGATE_NSS_LOOKUP_H
#define PLUGINS_ACCTGATE_NSS_LOOKUP_H

#include <cstddef>

// One look-up into buffer (size bytes), with what it needs in context;
// returns the _r call's status (0, or an error number such as ERANGE).
typedef int (*NssCall)(void *context, char *buffer, size_t size);

// Runs call with a buffer of 1024 bytes, doubled while call says ERANGE,
// up to 1 MiB. Returns call's last status (ERANGE when even the largest
// buffer was too small). With 0, *buffer is the buffer the entry's strings
// point into, which the caller releases (xrelease); otherwise it is null.
int nss_lookup(NssCall call, void *context, char **buffer);

#endif

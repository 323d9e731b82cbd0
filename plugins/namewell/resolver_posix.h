// Details of the POSIX resolver back end that its test checks.
#ifndef PLUGINS_NAMEWELL_RESOLVER_POSIX_H
#define PLUGINS_NAMEWELL_RESOLVER_POSIX_H

// The resolver error code for a value of h_errno after a failed lookup:
// HOST_NOT_FOUND, TRY_AGAIN, NO_RECOVERY and NO_DATA give their RESOLVER_
// codes, anything else (0 included) a code outside them that is not 0.
int resolver_error_from_h_errno(int value);

#endif

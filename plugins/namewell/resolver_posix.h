// Details of the POSIX resolver back end that its test checks.
#ifndef PLUGINS_NAMEWELL_RESOLVER_POSIX_H
#define PLUGINS_NAMEWELL_RESOLVER_POSIX_H

// The resolver error code for a value of h_errno after a failed lookup:
// HOST_NOT_FOUND, TRY_AGAIN, NO_RECOVERY and NO_DATA give resolver_host_not_found,
// resolver_try_again, resolver_no_recovery and resolver_no_data, anything else
// (0 included) a code outside them that is not 0.
int resolver_error_from_h_errno(int value);

#endif

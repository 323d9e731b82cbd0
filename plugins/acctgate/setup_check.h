// The checks of the configuration that acctgate makes at each Init.
#ifndef PLUGINS_ACCTGATE_SETUP_CHECK_H
#define PLUGINS_ACCTGATE_SETUP_CHECK_H

// Writes one diagnostic line for each problem that would refuse users or let
// the wrong rules decide: a group name that cannot be used or does not
// exist, a missing PAM service, and a password check that cannot read the
// password hashes it needs. Writes nothing when all is in order.
// Returns the number of lines written.
int setup_check(const char *group);

#endif

// The account check of the authenticator, over the account layer.
#ifndef PLUGINS_ACCTGATE_ACCOUNT_CHECK_H
#define PLUGINS_ACCTGATE_ACCOUNT_CHECK_H

// Longest user string and group name handled, in bytes; longer ones fail.
enum { account_text_max = 255 };

// Returns 1 when user_string ("user", "DOMAIN\user" split at the first
// backslash, or the user principal name "user@domain", which has no
// domain of its own) logs on with password and belongs to the local group
// required_group; 0 otherwise. The groups are those of the whole user
// string, but ".\user" (this machine's domain) has those of "user". An empty or null user string or password, a
// null group and a text longer than account_text_max fail without a logon.
int account_check(const char *user_string, const char *password, const char *required_group);

#endif

// The operating system's account services, as the account check needs them:
// one logon check, the local groups of a user, and the release of that list.
// One back end per platform in its own file. The calls keep nothing between
// them and are safe to make from several threads at once.
#ifndef PLUGINS_ACCTGATE_ACCOUNT_H
#define PLUGINS_ACCTGATE_ACCOUNT_H

// What a successful logon leaves for the group check: the logon's token
// on Windows (membership is read from it), nothing elsewhere. Filled by
// account_logon, emptied by account_release_logon.
struct AccountLogon {
    void *token;
};

// The local groups of one user. Filled by account_local_groups, read only
// through account_groups_include, emptied by account_release_groups; the
// entries are the back end's own: the names in its own text form, or the
// logon's token.
struct AccountGroups {
    void *entries;
    unsigned long count;
};

// Returns 1 when password opens the account user of domain (the domain "."
// means the accounts of this machine; a null domain, a user principal name
// user@domain as user) and the account may log on now (not locked, not
// expired), and fills logon; 0 otherwise, with logon empty. An empty user
// fails at once. The texts are UTF-8 (on Windows, text that is not UTF-8 is
// read in the system's ANSI code page).
int account_logon(const char *user, const char *domain, const char *password, AccountLogon *logon);

// Releases what account_logon left in logon; an empty one is ignored.
void account_release_logon(AccountLogon *logon);

// The local groups of whole_user (the user string as received, any domain
// prefix included), directly and indirectly, as logon shows them. Returns
// 0 and fills groups, or -1 with groups left empty.
int account_local_groups(const char *whole_user, const AccountLogon *logon, AccountGroups *groups);

// Returns 1 when group is one of them, its name equal exactly, case counting.
int account_groups_include(const AccountGroups *groups, const char *group);

// Releases what account_local_groups put in groups and leaves it empty.
// An empty list is ignored.
void account_release_groups(AccountGroups *groups);

#endif

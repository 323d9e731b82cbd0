// The operating system's account services, as the account check needs them:
// one logon check, the local groups of a user, and the release of that list.
// One back end per platform in its own file. The calls keep nothing between
// them and are safe to make from several threads at once.
#ifndef PLUGINS_ACCTGATE_ACCOUNT_H
#define PLUGINS_ACCTGATE_ACCOUNT_H

// The local groups of one user. Filled by account_local_groups, read only
// through account_groups_include, emptied by account_release_groups; the
// entries are the back end's own and hold the names in its own text form.
struct AccountGroups {
    void *entries;
    unsigned long count;
};

// Returns 1 when password opens the account user of domain (the domain "."
// means the accounts of this machine) and the account may log on now
// (not locked, not expired); 0 otherwise. An empty user fails at once.
int account_logon(const char *user, const char *domain, const char *password);

// Lists the local groups of whole_user (the user string as received, any
// domain prefix included), directly and indirectly. Returns 0 and fills
// groups, or -1 with groups left empty.
int account_local_groups(const char *whole_user, AccountGroups *groups);

// Returns 1 when one of the listed names equals group exactly, case counting.
int account_groups_include(const AccountGroups *groups, const char *group);

// Releases what account_local_groups put in groups and leaves it empty.
// An empty list is ignored.
void account_release_groups(AccountGroups *groups);

#endif

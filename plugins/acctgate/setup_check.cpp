/*
 * Looks for set-up problems in three independent steps: the group name, the PAM service, then
 * access to the password hashes. Each step adds at most one line, and only a definite
 * account_missing from the account layer counts, so an unknown answer stays silent. Nothing is
 * refused here.
 */
#include "plugins/acctgate/setup_check.h"

#include "common/diagnostic.h"
#include "plugins/acctgate/account_setup.h"
#include "plugins/acctgate/account_check.h"

#include <cstring>

int setup_check(const char *group)
{
    int lines = 0;
    if (group == nullptr || group[0] == '\0') {
        diagnostic_line("acctgate", "no group name configured; every user is refused");
        lines++;
    } else if (strnlen(group, account_text_max + 1) > account_text_max) {
        // The length scan stops one byte past the limit, which is enough to know the name is too
        // long.
        diagnostic_line("acctgate", "the group name is longer than %d bytes; every user is refused",
                        account_text_max);
        lines++;
    } else if (account_group_presence(group) == account_missing) {
        diagnostic_line("acctgate", "group \"%s\" does not exist; every user is refused", group);
        lines++;
    }

    char where[512];
    if (account_service_presence(where, sizeof where) == account_missing) {
        diagnostic_line("acctgate", "PAM service \"acctgate\" does not exist (no %s); PAM checks users with its "
                        "\"other\" service instead", where);
        lines++;
    }
    // Both names are read only when the answer is account_missing; Windows answers
    // account_present, so this line never appears there.
    char runner[256];
    char hashes[256];
    if (account_hash_access(runner, sizeof runner, hashes, sizeof hashes) == account_missing) {
        diagnostic_line("acctgate",
                        "PAM checks passwords with pam_unix, which cannot read %s as the proxy's user \"%s\"; only "
                        "that user's own password can be checked and every other user is refused; add \"%s\" to "
                        "the group shadow (adduser %s shadow) and restart the proxy",
                        hashes, runner, runner, runner);
        lines++;
    }
    return lines;
}

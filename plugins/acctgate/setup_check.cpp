#include "plugins/acctgate/setup_check.h"

#include "plugins/acctgate/account_setup.h"
#include "plugins/acctgate/account_check.h"

#include <cstring>

int setup_check(const char *group, FILE *out)
{
    int lines = 0;
    if (group == nullptr || group[0] == '\0') {
        fprintf(out, "acctgate: no group name configured; every user is refused\n");
        lines++;
    } else if (strnlen(group, ACCOUNT_TEXT_MAX + 1) > ACCOUNT_TEXT_MAX) {
        fprintf(out, "acctgate: the group name is longer than %d bytes; every user is refused\n",
                ACCOUNT_TEXT_MAX);
        lines++;
    } else if (account_group_presence(group) == ACCOUNT_MISSING) {
        fprintf(out, "acctgate: group \"%s\" does not exist; every user is refused\n", group);
        lines++;
    }

    char where[512];
    if (account_service_presence(where, sizeof where) == ACCOUNT_MISSING) {
        fprintf(out, "acctgate: PAM service \"acctgate\" does not exist (no %s); PAM checks users with its "
                     "\"other\" service instead\n", where);
        lines++;
    }
    char runner[256];
    char hashes[256];
    if (account_hash_access(runner, sizeof runner, hashes, sizeof hashes) == ACCOUNT_MISSING) {
        fprintf(out,
                "acctgate: PAM checks passwords with pam_unix, which cannot read %s as the proxy's user "
                "\"%s\"; only that user's own password can be checked and every other user is refused; add "
                "\"%s\" to the group shadow (adduser %s shadow) and restart the proxy\n",
                hashes, runner, runner, runner);
        lines++;
    }
    fflush(out);
    return lines;
}

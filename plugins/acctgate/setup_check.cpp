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
    } else {
        char real_name[ACCOUNT_TEXT_MAX * 3 + 1];
        AccountPresence presence = account_group_presence(group, real_name, sizeof real_name);
        if (presence == ACCOUNT_MISSING) {
            fprintf(out, "acctgate: group \"%s\" does not exist; every user is refused\n", group);
            lines++;
        } else if (presence == ACCOUNT_OTHER_CASE) {
            fprintf(out,
                    "acctgate: group \"%s\" is called \"%s\" here; group names are compared with their letter "
                    "case, so every user is refused until the configuration names it \"%s\"\n",
                    group, real_name, real_name);
            lines++;
        }
    }

    char where[512];
    if (account_service_presence(where, sizeof where) == ACCOUNT_MISSING) {
        fprintf(out, "acctgate: PAM service \"acctgate\" does not exist (no %s); PAM checks users with its "
                     "\"other\" service instead\n", where);
        lines++;
    }
    fflush(out);
    return lines;
}

/*
 * Looks up the account name of the effective user id and copies it into static storage, as the
 * entry found points into a buffer local to the call.
 */
#include "statwell/run_user.h"

#include <pwd.h>
#include <unistd.h>

#include "common/text.h"

const char *run_user_name(void)
{
    static char name[256];
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == '\0')
        return nullptr;
    copy_bounded(name, found->pw_name, sizeof name);
    return name;
}

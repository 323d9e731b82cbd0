// Building the bind DN of a user.
#include "plugins/dirbind/bind_dn.h"

#include "common/text.h"
#include "plugins/dirbind/dn_escape.h"

int build_bind_dn(char *destination, size_t size, const char *user, const char *people_base)
{
    if (size == 0)
        return 0;
    copy_bounded(destination, bind_dn_name_attribute, size);
    // Only the user's name is escaped; the base is appended as it stands. If a piece fails, the
    // destination is emptied so that no partial DN is left to bind with.
    if (!append_bounded(destination, size, "=") || !dn_escape_value_append(destination, size, user) ||
        !append_bounded(destination, size, ", ") || !append_bounded(destination, size, people_base)) {
        destination[0] = '\0';
        return 0;
    }
    return 1;
}

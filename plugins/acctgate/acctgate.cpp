// The OS-account authenticator: accepts a user whose name and password open
// an account of this machine (or of its domain) that belongs to one local
// group, the one named by the configuration text.
#include "plugins/acctgate/acctgate.h"

#include "common/memory.h"
#include "plugins/acctgate/account_check.h"
#include "plugins/acctgate/setup_check.h"
#include "plugins/plugin_api.h"

namespace {

// The local group whose members are admitted; null until the first Init.
// Requests only read it, and never run during an Init.
char *required_group = nullptr;

} // namespace

void release_configuration(void)
{
    xrelease(required_group);
    required_group = nullptr;
}

// Keeps a copy of the group name, replacing the one of an earlier Init,
// and reports on standard error what in the set-up would refuse users.
PLUGIN_EXPORT int PLUGIN_CALL Init(const char *configuration)
{
    char *group = xstrdup(configuration);
    xrelease(required_group);
    required_group = group;
    setup_check(required_group);
    return 0;
}

// Replies "OK" when the account check succeeds, "ERR" for every refusal,
// including a request before any Init.
PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *password, void *cookie,
                                           ReplyCallback reply)
{
    if (reply == nullptr)
        return 0;
    int accepted = account_check(user, password, required_group);
    reply(cookie, accepted ? plugin_reply_ok : plugin_reply_err);
    return 0;
}

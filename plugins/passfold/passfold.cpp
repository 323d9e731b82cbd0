// The exports of passfold, the password-file authenticator: Init stores the
// password file's path, Authenticate answers "OK" or "ERR" through the
// proxy's callback.
#include "plugins/passfold/password_file.h"
#include "plugins/plugin_api.h"

PLUGIN_EXPORT int PLUGIN_CALL Init(const char *configuration)
{
    store_password_file(configuration);
    return 0;
}

PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *password, void *cookie,
                                           ReplyCallback reply)
{
    const char *answer = authenticate_user(user, password);
    if (reply != nullptr)
        reply(cookie, answer);
    return 0;
}

// A test authenticator without Init.
#include "plugins/plugin_api.h"

PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *, const char *, void *cookie, ReplyCallback reply)
{
    reply(cookie, "OK");
    return 0;
}

// The reply callback that keeps a copy.
#include "tools/plugin_loader/kept_reply.h"

int PLUGIN_CALL keep_reply(void *cookie, const char *reply)
{
    KeptReply *kept = static_cast<KeptReply *>(cookie);
    kept->calls++;
    kept->text = reply != nullptr ? reply : "<null>";
    return 0;
}

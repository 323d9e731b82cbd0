// The reply callback of the tools and tests that call a plug-in's export
// themselves: the cookie is a KeptReply, which counts the calls and keeps
// a copy of the last reply text (the plug-in's own may be overwritten by
// its next call).
#ifndef TOOLS_PLUGIN_LOADER_KEPT_REPLY_H
#define TOOLS_PLUGIN_LOADER_KEPT_REPLY_H

#include <string>

#include "plugins/plugin_api.h"

struct KeptReply {
    int calls = 0;
    std::string text;  // the last reply; "<null>" for a null one
};

// Counts the call in the KeptReply that cookie points to and copies reply
// there. Returns 0.
int PLUGIN_CALL keep_reply(void *cookie, const char *reply);

#endif

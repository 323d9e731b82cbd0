// A well-behaved test name lookup plug-in: replies with the query, each '|'
// turned into a line end, so a test controls exactly which bytes come back.
#include <cstring>

#include "common/text.h"
#include "plugins/plugin_api.h"

PLUGIN_EXPORT int PLUGIN_CALL Init(const char *)
{
    return 0;
}

PLUGIN_EXPORT int PLUGIN_CALL DNSLookup(const char *query, void *cookie, ReplyCallback reply)
{
    static char buffer[512];
    copy_bounded(buffer, query, sizeof buffer);
    for (char *c = buffer; *c != '\0'; c++)
        if (*c == '|')
            *c = '\n';
    reply(cookie, buffer);
    return 0;
}

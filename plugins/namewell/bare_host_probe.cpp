// Test driver: loads a name lookup plug-in into a process that has never
// started the sockets layer (unlike plugin_host, which does as the proxy
// does), calls Init once and DNSLookup for each argument, and writes each
// reply as it came on a line of its own. The plug-in must manage alone.
//
// usage: namewell_bare_probe PLUGIN QUERY...
// Exit 0 when every query got exactly one reply, 1 otherwise, 2 on a usage
// or load error.
#include <cstdio>
#include <string>

#include "plugins/plugin_api.h"
#include "tools/plugin_loader/kept_reply.h"
#include "tools/plugin_loader/plugin_loader.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s PLUGIN QUERY...\n", argv[0]);
        return 2;
    }
    char error[512];
    LoadedPlugin plugin;
    if (plugin_load(argv[1], &plugin, error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 2;
    }
    if (plugin.init == nullptr || plugin.lookup == nullptr) {
        fprintf(stderr, "missing export\n");
        plugin_unload(&plugin);
        return 2;
    }
    plugin.init("");
    int status = 0;
    for (int i = 2; i < argc; i++) {
        KeptReply answer;
        plugin.lookup(argv[i], &answer, keep_reply);
        if (answer.calls != 1)
            status = 1;
        printf("%s\n", answer.text.c_str());
    }
    plugin_unload(&plugin);
    return status;
}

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
#include "tools/plugin_host/host_platform.h"

namespace {

typedef int(PLUGIN_CALL *InitFunction)(const char *);
typedef int(PLUGIN_CALL *LookupFunction)(const char *, void *, ReplyCallback);

struct Answer {
    int calls;
    std::string text;
};

int PLUGIN_CALL keep_reply(void *cookie, const char *reply)
{
    Answer *answer = static_cast<Answer *>(cookie);
    answer->calls++;
    answer->text = reply != nullptr ? reply : "<null>";
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s PLUGIN QUERY...\n", argv[0]);
        return 2;
    }
    char error[512];
    void *plugin = library_load(argv[1], error, sizeof error);
    if (plugin == nullptr) {
        fprintf(stderr, "%s\n", error);
        return 2;
    }
    InitFunction init = reinterpret_cast<InitFunction>(library_find(plugin, "Init"));
    LookupFunction lookup = reinterpret_cast<LookupFunction>(library_find(plugin, "DNSLookup"));
    if (init == nullptr || lookup == nullptr) {
        fprintf(stderr, "missing export\n");
        return 2;
    }
    init("");
    int status = 0;
    for (int i = 2; i < argc; i++) {
        Answer answer = {0, ""};
        lookup(argv[i], &answer, keep_reply);
        if (answer.calls != 1)
            status = 1;
        printf("%s\n", answer.text.c_str());
    }
    return status;
}

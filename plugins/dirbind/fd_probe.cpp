// Test driver: loads an authenticator plug-in in this process, runs the same
// requests many times and checks that no descriptor (handle, on Windows) is left open by them.
//
// usage: dirbind_fd_probe PLUGIN CONFIG ROUNDS USER PASSWORD EXPECTED...
// Each (USER, PASSWORD, EXPECTED) request runs once to warm the client
// library up, then ROUNDS times more; every reply must be EXPECTED. Prints
// the descriptor counts; exit 0 when all replies were right and the count
// did not grow (beyond the system's slack), 1 otherwise, 2 on a usage or
// load error, 77 when the replies were right but the system cannot tell
// the count (it says 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/dirbind/handle_count.h"
#include "plugins/plugin_api.h"
#include "tools/plugin_host/host_platform.h"

namespace {

typedef int(PLUGIN_CALL *InitFunction)(const char *);
typedef int(PLUGIN_CALL *AuthenticateFunction)(const char *, const char *, void *, ReplyCallback);

int PLUGIN_CALL keep_reply(void *cookie, const char *reply)
{
    *static_cast<std::string *>(cookie) = reply;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 7 || (argc - 4) % 3 != 0) {
        fprintf(stderr, "usage: %s PLUGIN CONFIG ROUNDS USER PASSWORD EXPECTED...\n", argv[0]);
        return 2;
    }
    char error[512];
    void *plugin = library_load(argv[1], error, sizeof error);
    if (plugin == nullptr) {
        fprintf(stderr, "%s\n", error);
        return 2;
    }
    InitFunction init = reinterpret_cast<InitFunction>(library_find(plugin, "Init"));
    AuthenticateFunction authenticate = reinterpret_cast<AuthenticateFunction>(library_find(plugin, "Authenticate"));
    if (init == nullptr || authenticate == nullptr) {
        fprintf(stderr, "missing export\n");
        return 2;
    }
    init(argv[2]);
    int rounds = atoi(argv[3]);
    int wrong = 0;
    auto run_all = [&]() {
        for (int i = 4; i + 2 < argc; i += 3) {
            std::string reply = "<none>";
            authenticate(argv[i], argv[i + 1], &reply, keep_reply);
            if (reply != argv[i + 2]) {
                if (wrong++ < 5)
                    fprintf(stderr, "user %s: reply %s, expected %s\n", argv[i], reply.c_str(), argv[i + 2]);
            }
        }
    };
    run_all();
    int before = open_handle_count();
    for (int round = 0; round < rounds; round++)
        run_all();
    int after = open_handle_count();
    printf("descriptors before %d after %d; %d wrong replies\n", before, after, wrong);
    // The plug-in stays loaded: its configuration copies stay reachable.
    if (wrong != 0 || before < 0 || after < 0)
        return 1;
    if (before == 0 || after == 0) {
        printf("the system cannot tell the count: it says 0\n");
        return 77;
    }
    return after <= before + open_handle_slack() ? 0 : 1;
}

// handle_probe: loads an authenticator plug-in in this process, runs the
// same requests many times and checks that they leave no descriptor
// (handle, on Windows) open. A test driver.
//
// usage: handle_probe PLUGIN CONFIG ROUNDS USER PASSWORD EXPECTED...
// Each (USER, PASSWORD, EXPECTED) request runs once to warm the plug-in and
// its client libraries up, then ROUNDS times more; every reply must be
// EXPECTED. Prints the descriptor counts; exit 0 when all replies were right
// and the count did not grow (beyond the system's slack), 1 otherwise, 2 on
// a usage or load error, 77 when the replies were right but the system
// cannot tell the count (it says 0).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/plugin_host/handle_count.h"
#include "tools/plugin_loader/kept_reply.h"
#include "tools/plugin_loader/plugin_loader.h"

int main(int argc, char **argv)
{
    if (argc < 7 || (argc - 4) % 3 != 0) {
        fprintf(stderr, "usage: %s PLUGIN CONFIG ROUNDS USER PASSWORD EXPECTED...\n", argv[0]);
        return 2;
    }
    char error[512];
    LoadedPlugin plugin;
    if (plugin_load(argv[1], &plugin, error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 2;
    }
    if (plugin.init == nullptr || plugin.authenticate == nullptr) {
        fprintf(stderr, "%s exports no Init and Authenticate\n", argv[1]);
        return 2;
    }
    plugin.init(argv[2]);
    int rounds = atoi(argv[3]);
    int wrong = 0;
    auto run_all = [&]() {
        for (int i = 4; i + 2 < argc; i += 3) {
            KeptReply kept;
            plugin.authenticate(argv[i], argv[i + 1], &kept, keep_reply);
            std::string reply = kept.calls == 0 ? "<none>" : kept.text;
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

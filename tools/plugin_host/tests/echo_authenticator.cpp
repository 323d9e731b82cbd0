// A well-behaved test authenticator that may be entered concurrently. It
// replies with what it was given, "CONFIG|USER|PASSWORD", except for a few
// user names:
//   wait=N    sleeps N milliseconds, then replies "waited N"
//   peak      replies "peak N", the most calls seen running at once so far
//   newline   replies a text that ends in its own line end
//   empty     replies the empty text
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "plugins/plugin_api.h"

namespace {

std::string configuration;
std::atomic<int> running{0};
std::atomic<int> peak{0};

}  // namespace

PLUGIN_EXPORT int PLUGIN_CALL Init(const char *text)
{
    configuration = text;
    return 0;
}

PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *password, void *cookie,
                                           ReplyCallback reply)
{
    thread_local char buffer[512];
    int now = ++running;
    for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    if (strncmp(user, "wait=", 5) == 0) {
        int milliseconds = atoi(user + 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        snprintf(buffer, sizeof buffer, "waited %d", milliseconds);
    } else if (strcmp(user, "peak") == 0) {
        snprintf(buffer, sizeof buffer, "peak %d", peak.load());
    } else if (strcmp(user, "newline") == 0) {
        snprintf(buffer, sizeof buffer, "ends in a line end\n");
    } else if (strcmp(user, "empty") == 0) {
        buffer[0] = '\0';
    } else {
        snprintf(buffer, sizeof buffer, "%s|%s|%s", configuration.c_str(), user, password);
    }
    running--;
    reply(cookie, buffer);
    return 0;
}

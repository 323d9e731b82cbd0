// A test authenticator that breaks the calling contract in the way its user
// name asks for, and keeps it for any other name:
//   silent   never calls back
//   twice    calls back two times
//   changed  calls back with a cookie it was never given
//   stale    calls back with the cookie of the previous request
//   oldest   calls back with the cookie of the first request it served
//   narrow   calls back with the cookie kept in 32 bits on the way
//   thread   calls back from a thread of its own (before returning)
//   null     calls back with a null reply text
//   status   calls back once but returns 1
#include <cstdint>
#include <cstring>
#include <thread>

#include "plugins/plugin_api.h"

namespace {

void *previous_cookie = nullptr;
void *first_cookie = nullptr;

}  // namespace

PLUGIN_EXPORT int PLUGIN_CALL Init(const char *)
{
    return 0;
}

PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *, void *cookie,
                                           ReplyCallback reply)
{
    void *stale = previous_cookie;
    previous_cookie = cookie;
    if (first_cookie == nullptr)
        first_cookie = cookie;
    if (strcmp(user, "silent") == 0)
        return 0;
    if (strcmp(user, "twice") == 0) {
        reply(cookie, "ERR");
        reply(cookie, "OK");
    } else if (strcmp(user, "changed") == 0) {
        reply(reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(cookie) + 1), "OK");
    } else if (strcmp(user, "narrow") == 0) {
        uint32_t kept = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cookie));
        reply(reinterpret_cast<void *>(static_cast<uintptr_t>(kept)), "OK");
    } else if (strcmp(user, "stale") == 0) {
        reply(stale, "OK");
    } else if (strcmp(user, "oldest") == 0) {
        reply(first_cookie, "OK");
    } else if (strcmp(user, "thread") == 0) {
        std::thread other([&]() { reply(cookie, "OK"); });
        other.join();
    } else if (strcmp(user, "null") == 0) {
        reply(cookie, nullptr);
    } else if (strcmp(user, "status") == 0) {
        reply(cookie, "OK");
        return 1;
    } else {
        reply(cookie, "OK");
    }
    return 0;
}

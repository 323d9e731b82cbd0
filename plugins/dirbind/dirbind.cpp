// The directory authenticator: a user is accepted when the directory server
// accepts a simple bind with the user's entry name and password.
//
// Init keeps the server's host text and the base entry of the people; the
// requests only read both, so they may run on several threads at once, but
// never during an Init.
#include <cstdlib>

#include "common/memory.h"
#include "plugins/dirbind/bind_dn.h"
#include "plugins/dirbind/directory_bind.h"
#include "plugins/plugin_api.h"

#ifndef DIRBIND_PEOPLE_BASE_DEFAULT
#define DIRBIND_PEOPLE_BASE_DEFAULT "ou=people,o=example"
#endif

// The standard LDAP port; a ":port" in the host text overrides it.
enum { DIRECTORY_PORT = 389 };

static char *directory_host;  // copy of the Init text; null before the first Init
static char *people_base;     // copy made at Init; null before the first Init

// Keeps a copy of the host text and of the people base: the environment
// variable DIRBIND_PEOPLE_BASE when it is set and not empty, otherwise the
// base built in. A null text ends the process (xstrdup's fatal path).
PLUGIN_EXPORT int PLUGIN_CALL Init(const char *configuration)
{
    char *host = xstrdup(configuration);
    const char *base = getenv("DIRBIND_PEOPLE_BASE");
    if (base == nullptr || base[0] == '\0')
        base = DIRBIND_PEOPLE_BASE_DEFAULT;
    xrelease(directory_host);
    xrelease(people_base);
    directory_host = host;
    people_base = xstrdup(base);
    directory_prepare();
    return 0;
}

// Replies "OK" when the bind as uid=USER under the people base succeeds.
// An empty password (which a server would take as an unauthenticated bind),
// a request before any Init and a name whose bind DN does not fit are
// refused without contacting the server.
PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *password, void *cookie,
                                           ReplyCallback reply)
{
    if (reply == nullptr)
        return 0;
    int accepted = 0;
    char bind_dn[BIND_DN_SIZE];
    if (user != nullptr && password != nullptr && password[0] != '\0' && directory_host != nullptr &&
        build_bind_dn(bind_dn, sizeof bind_dn, user, people_base))
        accepted = directory_simple_bind(directory_host, DIRECTORY_PORT, bind_dn, password);
    reply(cookie, accepted ? PLUGIN_REPLY_OK : PLUGIN_REPLY_ERR);
    return 0;
}

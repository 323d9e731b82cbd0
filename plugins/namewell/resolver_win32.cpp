// Windows Sockets back end of the resolver: gethostbyname and gethostbyaddr,
// whose failures WSAGetLastError already gives as the resolver's codes
// (11001 to 11004), and Sleep for the pause. Windows Sockets is started by
// the first Init; without it every lookup fails with WSANOTINITIALISED.
#include "plugins/namewell/host_entry.h"
#include "plugins/namewell/resolver.h"

#include "common/sockets.h"

#include <windows.h>

namespace {

// Fills entry from a host entry, or returns the error of a failed lookup.
int lookup_result(const struct hostent *host, ResolverEntry *entry)
{
    if (host == nullptr) {
        int error = WSAGetLastError();
        return error != 0 ? error : -1;
    }
    entry_from_host(host, entry);
    return 0;
}

// Set once the start-up succeeded; Init never runs beside a lookup.
int sockets_started;

}  // namespace

void resolver_prepare(void)
{
    int major, minor;
    if (!sockets_started && sockets_layer_start(&major, &minor) == 0)
        sockets_started = 1;
}

int resolver_lookup_name(const char *name, ResolverEntry *entry)
{
    return lookup_result(gethostbyname(name), entry);
}

int resolver_lookup_address(uint32_t address, ResolverEntry *entry)
{
    return lookup_result(gethostbyaddr(reinterpret_cast<const char *>(&address), sizeof address, AF_INET), entry);
}

void resolver_pause(unsigned milliseconds)
{
    Sleep(milliseconds);
}

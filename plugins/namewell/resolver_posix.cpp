// POSIX back end of the resolver: gethostbyname and gethostbyaddr of the C
// library, with h_errno turned into the resolver's error codes.
#include "plugins/namewell/resolver_posix.h"
#include "plugins/namewell/host_entry.h"
#include "plugins/namewell/resolver.h"

#include <cerrno>
#include <time.h>

#include "common/sockets.h"

// Any failure h_errno does not name (NETDB_INTERNAL, or h_errno left at 0).
static const int other_resolver_error = -1;

int resolver_error_from_h_errno(int value)
{
    switch (value) {
    case HOST_NOT_FOUND:
        return RESOLVER_HOST_NOT_FOUND;
    case TRY_AGAIN:
        return RESOLVER_TRY_AGAIN;
    case NO_RECOVERY:
        return RESOLVER_NO_RECOVERY;
    case NO_DATA:
        return RESOLVER_NO_DATA;
    default:
        return other_resolver_error;
    }
}

// Fills entry from a host entry, or returns the error of a failed lookup.
static int lookup_result(const struct hostent *host, ResolverEntry *entry)
{
    if (host == nullptr)
        return resolver_error_from_h_errno(h_errno);
    entry_from_host(host, entry);
    return 0;
}

// The C library's resolver needs no start-up.
void resolver_prepare(void) {}

int resolver_lookup_name(const char *name, ResolverEntry *entry)
{
    return lookup_result(gethostbyname(name), entry);
}

int resolver_lookup_address(uint32_t address, ResolverEntry *entry)
{
    return lookup_result(gethostbyaddr(&address, sizeof address, AF_INET), entry);
}

void resolver_pause(unsigned milliseconds)
{
    struct timespec rest;
    rest.tv_sec = milliseconds / 1000;
    rest.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

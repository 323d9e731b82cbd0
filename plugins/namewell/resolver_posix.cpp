// POSIX back end of the resolver: gethostbyname and gethostbyaddr of the C
// library, with h_errno turned into the resolver's error codes.
#include "plugins/namewell/resolver_posix.h"
#include "plugins/namewell/host_entry.h"
#include "plugins/namewell/resolver.h"

#include <cerrno>
#include <time.h>

#include "common/sockets.h"

namespace {

// Any failure h_errno does not name (NETDB_INTERNAL, or h_errno left at 0).
const int other_resolver_error = -1;

}  // namespace

int resolver_error_from_h_errno(int value)
{
    switch (value) {
    case HOST_NOT_FOUND:
        return resolver_host_not_found;
    case TRY_AGAIN:
        return resolver_try_again;
    case NO_RECOVERY:
        return resolver_no_recovery;
    case NO_DATA:
        return resolver_no_data;
    default:
        return other_resolver_error;
    }
}

namespace {

// Fills entry from a host entry, or returns the error of a failed lookup.
int lookup_result(const struct hostent *host, ResolverEntry *entry)
{
    if (host == nullptr)
        return resolver_error_from_h_errno(h_errno);
    entry_from_host(host, entry);
    return 0;
}

}  // namespace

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

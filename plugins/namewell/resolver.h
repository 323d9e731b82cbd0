// The system resolver under namewell: one forward or reverse lookup, and the
// pause between attempts. One back end per platform; the unit test links a
// scripted one instead.
#ifndef PLUGINS_NAMEWELL_RESOLVER_H
#define PLUGINS_NAMEWELL_RESOLVER_H

#include <cstdint>

// Lookup errors, with the numbers of their Windows Sockets forms. A back end
// passes any other failure on as some other non-zero code.
enum {
    resolver_host_not_found = 11001,
    resolver_try_again = 11002,
    resolver_no_recovery = 11003,
    resolver_no_data = 11004,
};

// What namewell reads of a host entry. The name points into the resolver's
// own storage and is valid until its next lookup.
struct ResolverEntry {
    const char *name;          // official name
    int has_address;           // whether the address list has an element
    uint32_t first_address;    // its first element, network byte order
};

// Makes the resolver ready for this process's lookups; called by every
// Init, it does its work once. On Windows it starts Windows Sockets, which
// a proxy need not have done: one start, which counts as one user of the
// sockets layer among the proxy's own, and no stop (a library has no safe
// moment for it; the system cleans up at exit). Never called from DllMain.
void resolver_prepare(void);

// Looks name up as given. Returns 0 and fills entry, or an error code.
int resolver_lookup_name(const char *name, ResolverEntry *entry);
// Looks up the name of an IPv4 address in network byte order. Returns 0 and
// fills entry, or an error code.
int resolver_lookup_address(uint32_t address, ResolverEntry *entry);
// Blocks the calling thread for the given time.
void resolver_pause(unsigned milliseconds);

#endif

// One server of a list, as statwell's proxy list and dirbind's host list
// write it: "host", "host:port", "[v6]" or "[v6]:port". A host is a name of
// letters, digits, '-', '.' and '_'; brackets hold an IPv6 address and
// nothing else; a port is digits only, from 1 to 65535.
#ifndef COMMON_HOST_PORT_H
#define COMMON_HOST_PORT_H

#include <cstddef>

// Whether the length bytes at text are an IPv6 address as a list writes
// one: hex digits, colons and dots, at least one colon. A look at the
// bytes only; whether the address is valid is the sockets layer's to say.
int host_port_is_ipv6(const char *text, size_t length);

// Reads the length bytes at text, all of them, as one item: the host into
// host (size bytes, brackets dropped), the port into *port, which keeps
// its value when the item names none. With bare_ipv6 an item of two colons
// or more outside brackets is an IPv6 address without a port ("::1").
// Returns null, or the reason why the item is none (host is then "" and
// *port as it was).
const char *host_port_read(const char *text, size_t length, int bare_ipv6, char *host, size_t size, int *port);

#endif

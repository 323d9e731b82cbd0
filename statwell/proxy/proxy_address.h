// The address that statwell connects to for the proxy's host text.
#ifndef STATWELL_PROXY_ADDRESS_H
#define STATWELL_PROXY_ADDRESS_H

#include "common/sockets.h"

// Fills address for host and the low 16 bits of port; returns 0, or -1
// (and a zeroed address) when the host is unknown. An IPv6 literal, bare ("::1")
// or in brackets ("[::1]"), is taken as it is and never looked up, and so
// is a strict dotted quad. Any other text is looked up by name for IPv4,
// and only when that fails by name for IPv6.
int proxy_address(const char *host, int port, SocketAddress *address);

#endif

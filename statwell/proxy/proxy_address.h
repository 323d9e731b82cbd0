// The address that statwell connects to for the proxy's host text.
#ifndef STATWELL_PROXY_ADDRESS_H
#define STATWELL_PROXY_ADDRESS_H

#include "common/sockets.h"

// Fills address for host and the low 16 bits of port; returns 0, or -1
// (and a zeroed address) when the host is unknown. An IPv6 literal, bare ("::1")
// or in brackets ("[::1]"), is taken as it is and never looked up. Any
// other text is looked up by name for IPv4 first, then read as a dotted
// quad, and only when both fail looked up by name for IPv6.
int proxy_address(const char *host, int port, SocketAddress *address);

#endif

// What namewell reads of the sockets layer's host entry, shared by the
// resolver back ends.
#ifndef PLUGINS_NAMEWELL_HOST_ENTRY_H
#define PLUGINS_NAMEWELL_HOST_ENTRY_H

#include "common/sockets.h"
#include "plugins/namewell/resolver.h"

// Fills entry with the official name and the first IPv4 address of host,
// which must not be null. The name still points into the host entry.
void entry_from_host(const struct hostent *host, ResolverEntry *entry);

#endif

/*
 * Reduces a hostent to the name pointer and the first address, for lookup_result of either back
 * end.
 */
#include "plugins/namewell/host_entry.h"

void entry_from_host(const struct hostent *host, ResolverEntry *entry)
{
    entry->name = host->h_name;
    entry->has_address = host->h_addr_list != nullptr && host->h_addr_list[0] != nullptr &&
                         host->h_length == static_cast<int>(sizeof entry->first_address);
    entry->first_address = 0;
    if (entry->has_address) {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(host->h_addr_list[0]);
        unsigned char *place = reinterpret_cast<unsigned char *>(&entry->first_address);
        // Copied byte by byte, so the list's char pointer need not be aligned; network byte order
        // is kept.
        for (unsigned i = 0; i < sizeof entry->first_address; i++)
            place[i] = bytes[i];
    }
}

#include "statwell/proxy/proxy_address.h"

#include <cstdint>
#include <cstring>

#include "common/dotted_quad.h"

namespace {

// The longest IPv6 literal with a zone ("%" and an interface name), and its
// terminator; anything longer is no literal.
enum { literal_size = 64 };

// Fills address when host is an IPv6 literal, bare or in brackets. Only a
// text with a colon is tried, and only as a literal: nothing is looked up.
int ipv6_literal(const char *host, int port, SocketAddress *address)
{
    size_t length = strlen(host);
    if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {
        host++;
        length -= 2;
    }
    if (length >= literal_size || memchr(host, ':', length) == nullptr)
        return 0;
    char literal[literal_size];
    memcpy(literal, host, length);
    literal[length] = '\0';
    return socket_address_ipv6(literal, 1, port, address) == 0;
}

// Fills address with the dotted quad the host is, or else with the name's
// first IPv4 address. A strict dotted quad is taken as it stands, never
// looked up: the name service would give the same
// address back, after reading its configuration files, which costs a
// per-page program more than the rest of its address.
int ipv4_address(const char *host, int port, SocketAddress *address)
{
    memset(address, 0, sizeof *address);
    address->ipv4.sin_family = AF_INET;
    address->ipv4.sin_port = htons(static_cast<unsigned short>(port & 0xFFFF));
    address->length = sizeof address->ipv4;
    uint32_t quad = 0;
    if (parse_dotted_quad(host, &quad)) {
        address->ipv4.sin_addr.s_addr = quad;
        return 1;
    }
    struct hostent *entry = gethostbyname(host);
    if (entry != nullptr && entry->h_addrtype == AF_INET && entry->h_addr_list[0] != nullptr) {
        memcpy(&address->ipv4.sin_addr, entry->h_addr_list[0], sizeof address->ipv4.sin_addr);
        return 1;
    }
    memset(address, 0, sizeof *address);
    return 0;
}

}  // namespace

int proxy_address(const char *host, int port, SocketAddress *address)
{
    int found = ipv6_literal(host, port, address) || ipv4_address(host, port, address) ||
                socket_address_ipv6(host, 0, port, address) == 0;
    return found ? 0 : -1;
}

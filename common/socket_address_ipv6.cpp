// IPv6 addresses through getaddrinfo, which both platforms' sockets layers
// offer alike.
#include <cstring>

#include "common/sockets.h"

int socket_address_ipv6(const char *host, int numeric_only, int port, SocketAddress *address)
{
    memset(address, 0, sizeof *address);
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
    struct addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0)
        return -1;
    // Only the first result is looked at, and the length check keeps the memcpy below within the
    // ipv6 member.
    int usable = found != nullptr && found->ai_family == AF_INET6 && found->ai_addrlen <= sizeof address->ipv6;
    if (usable) {
        memcpy(&address->ipv6, found->ai_addr, found->ai_addrlen);
        // With a null service getaddrinfo fills in no port, so it is set here in network byte
        // order; the mask turns 65616 into 80.
        address->ipv6.sin6_port = htons(static_cast<unsigned short>(port & 0xFFFF));
        address->length = sizeof address->ipv6;
    }
    freeaddrinfo(found);
    return usable ? 0 : -1;
}

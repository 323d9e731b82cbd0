#include "plugins/dirbind/port_answers.h"

#include <cstdio>
#include <cstring>

#include "common/sockets.h"

int port_answers(const char *host, int port, int seconds)
{
    if (host == nullptr || port <= 0 || port > 65535)
        return 0;
    int major, minor;
    if (sockets_layer_start(&major, &minor) != 0)
        return 0;
    char service[8];
    snprintf(service, sizeof service, "%d", port);
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *found = nullptr;
    int answered = 0;
    if (getaddrinfo(host, service, &hints, &found) == 0) {
        for (struct addrinfo *entry = found; entry != nullptr && !answered; entry = entry->ai_next) {
            socket_handle handle = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
            if (!socket_is_valid(handle))
                continue;
            answered = socket_connect_within(handle, entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen),
                                             seconds) == socket_connected;
            socket_close(handle);
        }
        freeaddrinfo(found);
    }
    sockets_layer_stop();
    return answered;
}

#include "statwell/proxy/sockets_count.h"

#include "common/sockets.h"
#include "statwell/statwell.h"

int socket_users = 0;

void sockets_start_counted(void)
{
    if (socket_users > 0) {
        socket_users++;
        return;
    }
    if (socket_users < 0)
        return;
    int major = 0;
    int minor = 0;
    if (sockets_layer_start(&major, &minor) != 0) {
        socket_users = -1;
    } else if (major == 2 && minor == 0) {
        socket_users = 1;
    } else {
        socket_users = -2;
        sockets_layer_stop();
    }
}

void sockets_stop_counted(void)
{
    if (socket_users <= 0)
        return;
    socket_users--;
    if (socket_users == 0)
        sockets_layer_stop();
}

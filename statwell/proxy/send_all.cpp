// A whole block sent on a socket, by the back end's send of what the
// socket takes now (send_all_posix.cpp, send_all_win32.cpp).
#include "statwell/proxy/send_all.h"

int send_all(socket_handle handle, const char *bytes, size_t count)
{
    while (count > 0) {
        long sent = send_some(handle, bytes, count);
        if (sent < 0)
            return -1;
        bytes += sent;
        count -= static_cast<size_t>(sent);
    }
    return 0;
}

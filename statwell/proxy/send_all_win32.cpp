// Windows Sockets back end: a send to a peer that has gone fails with an
// error (WSAECONNRESET and the like); there is no signal to keep away.
#include "statwell/proxy/send_all.h"

long send_some(socket_handle handle, const char *bytes, size_t count)
{
    int piece = count > 65536 ? 65536 : static_cast<int>(count);
    int sent = send(handle, bytes, piece, 0);
    if (sent == SOCKET_ERROR) {
        socket_error_to_errno();
        return -1;
    }
    return sent;
}

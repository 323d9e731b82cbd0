// Windows Sockets back end of the sockets layer: an explicit start-up and
// shut-down, closesocket, and errors that come from WSAGetLastError.
#include "common/sockets.h"

#include <cerrno>

int sockets_layer_start(int *major, int *minor)
{
    WSADATA data;
    int status = WSAStartup(MAKEWORD(2, 0), &data);
    if (status != 0)
        return status;
    *major = LOBYTE(data.wVersion);
    *minor = HIBYTE(data.wVersion);
    return 0;
}

void sockets_layer_stop(void)
{
    WSACleanup();
}

int socket_is_valid(socket_handle handle)
{
    return handle != INVALID_SOCKET;
}

void socket_close(socket_handle handle)
{
    closesocket(handle);
}

// The Windows Sockets error numbers (10000 and up) never clash with the C
// library's own, so describe_errno can tell them apart.
void socket_error_to_errno(void)
{
    errno = WSAGetLastError();
}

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

namespace {

// Puts the socket into non-blocking mode (on) or back into blocking mode.
int set_non_blocking(socket_handle handle, u_long on)
{
    return ioctlsocket(handle, FIONBIO, &on) == 0 ? 0 : -1;
}

// Waits for a non-blocking connect: Windows Sockets reports success as
// writable, failure in the exception set, with the reason in SO_ERROR.
SocketConnect wait_for_connect(socket_handle handle, int seconds)
{
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    struct timeval timeout = {seconds, 0};
    int ready = select(0, nullptr, &writable, &failed, &timeout);
    if (ready == 0)
        return socket_connect_timed_out;
    if (ready < 0)
        return socket_connect_failed;
    if (FD_ISSET(handle, &failed)) {
        // The reason is the socket's pending error; when even that cannot
        // be read, getsockopt's own failure is the one reported, never a
        // guessed refusal.
        int error = 0;
        int size = sizeof error;
        if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) != 0)
            return socket_connect_failed;
        WSASetLastError(error != 0 ? error : WSAECONNREFUSED);
        return socket_connect_failed;
    }
    return socket_connected;
}

}  // namespace

SocketConnect socket_connect_within(socket_handle handle, const struct sockaddr *address, socklen_t length, int seconds)
{
    if (seconds <= 0)
        return connect(handle, address, length) == 0 ? socket_connected : socket_connect_failed;
    if (set_non_blocking(handle, 1) != 0)
        return socket_connect_failed;
    SocketConnect result = socket_connected;
    if (connect(handle, address, length) != 0)
        result = WSAGetLastError() == WSAEWOULDBLOCK ? wait_for_connect(handle, seconds) : socket_connect_failed;
    int error = WSAGetLastError();
    set_non_blocking(handle, 0);
    WSASetLastError(error);
    return result;
}

int socket_set_non_blocking(socket_handle handle)
{
    return set_non_blocking(handle, 1);
}

int socket_would_block(void)
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

int socket_connect_result(socket_handle handle)
{
    // A failed connect is reported by WSAPoll as POLLERR or POLLHUP; its
    // reason is the socket's pending error.
    int error = 0;
    int size = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) != 0)
        return -1;
    if (error == 0)
        return 0;
    WSASetLastError(error);
    return -1;
}

int socket_poll(SocketPollEntry *entries, unsigned long count, int milliseconds)
{
    int ready = WSAPoll(entries, count, milliseconds);
    return ready == SOCKET_ERROR ? -1 : ready;
}

int socket_set_receive_timeout_ms(socket_handle handle, long long milliseconds)
{
    // Windows Sockets takes the time-out as a DWORD; no caller waits for
    // anywhere near 49 days.
    DWORD timeout = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
    return setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&timeout), sizeof timeout) == 0
               ? 0
               : -1;
}

int socket_receive_timed_out(void)
{
    return WSAGetLastError() == WSAETIMEDOUT;
}

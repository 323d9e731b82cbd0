// The one place that includes the platform's socket headers, and the few
// calls whose names differ between platforms. Code above this layer uses the
// BSD socket calls (socket, connect, send, recv, gethostbyname, inet_addr)
// that both platforms share, and these for the rest.
#ifndef COMMON_SOCKETS_H
#define COMMON_SOCKETS_H

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET socket_handle;
typedef WSAPOLLFD SocketPollEntry;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int socket_handle;
typedef struct pollfd SocketPollEntry;
#endif

// A socket address of either family, ready for connect: any.sa_family tells
// which member holds it, length is the size to pass.
struct SocketAddress {
    union {
        struct sockaddr any;
        struct sockaddr_in ipv4;
        struct sockaddr_in6 ipv6;
    };
    socklen_t length;
};

// Starts the sockets layer asking for version 2.0. Returns 0 on success and
// stores the version granted; on platforms that need no start-up it grants
// 2.0 at once.
int sockets_layer_start(int *major, int *minor);
// Stops the sockets layer again; nothing where no start-up is needed.
void sockets_layer_stop(void);
// Whether a socket call's result is a valid socket.
int socket_is_valid(socket_handle handle);
// Closes a socket.
void socket_close(socket_handle handle);
// Makes the last socket call's error the current errno, so describe_errno
// tells it (on Windows the error comes from WSAGetLastError).
void socket_error_to_errno(void);
// The outcomes of socket_connect_within.
enum SocketConnect {
    socket_connected = 0,      // the connection stands
    socket_connect_timed_out,  // the time ran out first
    socket_connect_failed,     // refused or failed; socket_error_to_errno tells why
};
// Connects within the given seconds (0: as long as the system lets it).
// The socket stays blocking.
SocketConnect socket_connect_within(socket_handle handle, const struct sockaddr *address, socklen_t length,
                                    int seconds);
// Makes the socket non-blocking for the rest of its life. Returns 0, or -1.
int socket_set_non_blocking(socket_handle handle);
// Whether the last failed connect, send or receive on a non-blocking socket
// failed only because it would have had to wait (EINPROGRESS, EAGAIN; on
// Windows WSAEWOULDBLOCK).
int socket_would_block(void);
// The outcome of a non-blocking connect that socket_poll reported as
// writable or failed: 0 when connected, or -1 with the socket's own error
// made the last one (socket_error_to_errno then tells it).
int socket_connect_result(socket_handle handle);
// Waits until one of count sockets is ready as its entry's events ask
// (POLLIN, POLLOUT), at most milliseconds (-1: as long as it takes), and
// fills each revents. poll, or WSAPoll on Windows. Returns the number of
// ready entries, 0 when the time ran out, or -1 (socket_error_to_errno
// then tells why); an interrupted wait counts as 0.
int socket_poll(SocketPollEntry *entries, unsigned long count, int milliseconds);
// Makes each receive on the socket give up after the given milliseconds
// without a byte (0: wait as long as it takes). Returns 0, or -1.
int socket_set_receive_timeout_ms(socket_handle handle, long long milliseconds);
// Whether the last failed receive gave up because its time-out ran out.
int socket_receive_timed_out(void);
// Fills address with the first IPv6 address of host and the low 16 bits of
// port, and returns 0; returns -1 and leaves address zeroed when there is
// none. With numeric_only, host must be an IPv6 literal without brackets
// (a zone as in "fe80::1%eth0" allowed) and nothing is looked up; otherwise
// the system's resolver (getaddrinfo) is asked for the name's IPv6 addresses.
int socket_address_ipv6(const char *host, int numeric_only, int port, SocketAddress *address);

#endif

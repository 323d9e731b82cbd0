// POSIX back end of the sockets layer: no start-up, errors already in errno.
#include "common/sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>

#include <cerrno>
#include <ctime>

int sockets_layer_start(int *major, int *minor)
{
    *major = 2;
    *minor = 0;
    return 0;
}

void sockets_layer_stop(void) {}

int socket_is_valid(socket_handle handle)
{
    return handle >= 0;
}

void socket_close(socket_handle handle)
{
    close(handle);
}

void socket_error_to_errno(void) {}

namespace {

// Milliseconds on the monotonic clock.
long long monotonic_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 5 s and 250000000 ns give 5250.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for a non-blocking connect to finish until the deadline.
SocketConnect wait_for_connect(socket_handle handle, long long deadline)
{
    for (;;) {
        long long left = deadline - monotonic_ms();
        if (left <= 0)
            return socket_connect_timed_out;
        struct pollfd entry = {handle, POLLOUT, 0};
        int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return socket_connect_failed;
        if (ready == 0)
            return socket_connect_timed_out;
        return socket_connect_result(handle) == 0 ? socket_connected : socket_connect_failed;
    }
}

}  // namespace

SocketConnect socket_connect_within(socket_handle handle, const struct sockaddr *address, socklen_t length, int seconds)
{
    if (seconds <= 0)
        return connect(handle, address, length) == 0 ? socket_connected : socket_connect_failed;
    long long deadline = monotonic_ms() + static_cast<long long>(seconds) * 1000;
    int flags = fcntl(handle, F_GETFL);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0)
        return socket_connect_failed;
    SocketConnect result = socket_connected;
    if (connect(handle, address, length) != 0)
        result = errno == EINPROGRESS ? wait_for_connect(handle, deadline) : socket_connect_failed;
    int saved = errno;
    fcntl(handle, F_SETFL, flags);
    errno = saved;
    return result;
}

int socket_set_non_blocking(socket_handle handle)
{
    int flags = fcntl(handle, F_GETFL);
    return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

int socket_would_block(void)
{
    return errno == EINPROGRESS || errno == EAGAIN || errno == EWOULDBLOCK;
}

int socket_connect_result(socket_handle handle)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        return -1;
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

int socket_poll(SocketPollEntry *entries, unsigned long count, int milliseconds)
{
    int ready = poll(entries, static_cast<nfds_t>(count), milliseconds);
    if (ready < 0 && errno == EINTR)
        return 0;
    return ready;
}

int socket_set_receive_timeout_ms(socket_handle handle, long long milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    // What is left over a whole second becomes microseconds: 1500 gives 1 s and 500000 us. A
    // time-out of zero makes receives wait without limit.
    struct timeval timeout = {static_cast<time_t>(milliseconds / 1000),
                              static_cast<suseconds_t>(milliseconds % 1000 * 1000)};
    return setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0 ? 0 : -1;
}

int socket_receive_timed_out(void)
{
    // A blocking socket reports an expired SO_RCVTIMEO as "would block".
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

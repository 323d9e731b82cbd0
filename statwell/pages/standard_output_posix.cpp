// POSIX back end of standard output: write(2) and poll(2) on descriptor 1,
// and on Linux the pipe's capacity through F_GETPIPE_SZ and F_SETPIPE_SZ.
// An unprivileged process may enlarge a pipe up to
// /proc/sys/fs/pipe-max-size.
#include "statwell/pages/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The descriptor's status flags as the run found them, when standard_output_start
// took O_NONBLOCK away; -1 while they are its own.
int given_flags = -1;

}  // namespace

size_t standard_output_write_size(size_t wanted)
{
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode))
        return wanted;
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
    int capacity = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (capacity > 0 && static_cast<size_t>(capacity) < wanted) {
        // Refused above the system's limit; the pipe then keeps its size.
        (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(wanted));
        capacity = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    }
    if (capacity > 0)
        return static_cast<size_t>(capacity) < wanted ? static_cast<size_t>(capacity) : wanted;
#endif
    // No way to ask: the size of a default pipe on the common systems.
    return wanted < 65536 ? wanted : 65536;
}

void standard_output_start(void)
{
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0 && fcntl(STDOUT_FILENO, F_SETFL, flags & ~O_NONBLOCK) == 0)
        given_flags = flags;
}

int standard_output_flush_stream(void)
{
    int failure = 0;
    if (fflush(stdout) != 0)
        failure = errno != 0 ? errno : EIO;
    else if (ferror(stdout))
        failure = EIO;  // a write of the stream's own; its number is gone
    if (given_flags >= 0) {
        (void)fcntl(STDOUT_FILENO, F_SETFL, given_flags);
        given_flags = -1;
    }
    return failure;
}

int standard_output_write(const char *bytes, size_t length, int wait_seconds)
{
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
            int ready = poll(&writable, 1, wait_seconds > 0 ? wait_seconds * 1000 : -1);
            if (ready == 0)
                return ETIMEDOUT;
            if (ready < 0 && errno != EINTR)
                return errno;
            continue;  // an error or a hang-up shows in the next write
        }
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

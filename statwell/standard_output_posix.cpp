// POSIX back end of standard output: write(2) on descriptor 1, and on Linux
// the pipe's capacity through F_GETPIPE_SZ and F_SETPIPE_SZ. An unprivileged
// process may enlarge a pipe up to /proc/sys/fs/pipe-max-size.
#include "statwell/standard_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

int standard_output_write(const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

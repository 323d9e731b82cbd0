// POSIX back end of the timed read: poll(2) for the first byte, then
// read(2) on the stream's descriptor. A regular file is always readable.
#include "statwell/request/timed_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "statwell/run_clock.h"

TimedRead timed_read(FILE *input, char *buffer, size_t size, long long deadline, size_t *got)
{
    *got = 0;
    int descriptor = fileno(input);
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            long long left = deadline - run_clock_ms();
            if (left <= 0)
                left = 0;
            wait = left > 86400000 ? 86400000 : static_cast<int>(left);
        }
        struct pollfd readable = {descriptor, POLLIN, 0};
        int ready = poll(&readable, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return timed_read_failed;
        if (ready == 0) {
            if (deadline >= 0 && run_clock_ms() >= deadline)
                return timed_read_late;
            continue;
        }
        ssize_t n = read(descriptor, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;  // a non-blocking input that poll woke too early
        if (n < 0)
            return timed_read_failed;
        if (n == 0)
            return timed_read_end;
        *got = static_cast<size_t>(n);
        return timed_read_bytes;
    }
}

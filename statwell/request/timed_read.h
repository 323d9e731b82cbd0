// Reading an input that may hold back its bytes (the request body on a
// pipe from the web server) without waiting past a deadline. One back end
// per platform.
#ifndef STATWELL_TIMED_READ_H
#define STATWELL_TIMED_READ_H

#include <cstddef>
#include <cstdio>

// How a timed read ended.
enum TimedRead {
    timed_read_bytes = 0,  // *got bytes came, at least one
    timed_read_end,        // the input has ended
    timed_read_late,       // nothing came before the deadline
    timed_read_failed,     // the read failed; errno tells why
};

// Reads at most size bytes of input (past its C library buffer: the
// stream must not have been read through) into buffer, waiting until
// deadline (run_clock.h milliseconds; negative: as long as it takes) for
// the first of them.
TimedRead timed_read(FILE *input, char *buffer, size_t size, long long deadline, size_t *got);

#endif

// Standard output written past the C library's stream, for the page's
// output buffer: large writes, each of a size that the reader's pipe takes
// whole. A pipe that a write does not fit makes the writer wait for the
// reader once per pipe's worth, which costs more than the write itself.
// One back end per platform.
#ifndef STATWELL_STANDARD_OUTPUT_H
#define STATWELL_STANDARD_OUTPUT_H

#include <cstddef>

// The largest write that standard output takes without waiting for its
// reader, at most wanted: when it is a pipe, the pipe's capacity, first
// enlarged toward wanted where the system allows it; wanted for anything
// else (a file, a terminal, a null device).
size_t standard_output_write_size(size_t wanted);

// Writes length bytes to standard output, all of them unless an error
// stops it; returns 1 when all were written. The C library's stream must
// have been flushed before, or its bytes come after these.
int standard_output_write(const char *bytes, size_t length);

#endif

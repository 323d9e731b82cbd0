// Standard output written past the C library's stream, for the page's
// output buffer: large writes, each of a size that the reader's pipe takes
// whole. A pipe that a write does not fit makes the writer wait for the
// reader once per pipe's worth, which costs more than the write itself.
// No byte is lost on the way: a short write is continued, and a
// descriptor that the web server made non-blocking is waited for. One back
// end per platform.
#ifndef STATWELL_STANDARD_OUTPUT_H
#define STATWELL_STANDARD_OUTPUT_H

#include <cstddef>

// The largest write that standard output takes without waiting for its
// reader, at most wanted: when it is a pipe, the pipe's capacity, first
// enlarged toward wanted where the system allows it; wanted for anything
// else (a file, a terminal, a null device).
size_t standard_output_write_size(size_t wanted);

// Called once before anything is written: the C library's stream, which
// carries the CGI header block, cannot wait for a non-blocking descriptor
// and would drop what it holds, so standard output blocks until
// standard_output_flush_stream.
void standard_output_start(void);

// Writes out what the C library's stream holds and gives standard output
// back the mode it came with. Returns 0, or the error number of a write
// that failed (now or earlier, when the stream wrote on its own).
int standard_output_flush_stream(void);

// Writes length bytes to standard output, all of them: a short write is
// continued, and while the descriptor takes nothing the writer waits for
// it, at most wait_seconds at a time (0: as long as it takes). Returns 0
// when all were written, else the error number: EPIPE when the reader has
// gone, ETIMEDOUT when a wait ran out, or the system's error. The C
// library's stream must have been flushed before, or its bytes come after
// these.
int standard_output_write(const char *bytes, size_t length, int wait_seconds);

#endif

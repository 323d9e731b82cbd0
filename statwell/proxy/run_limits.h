// How long statwell waits for the proxy and how much of its reply it keeps:
// the settings STATWELL_CONNECT_TIMEOUT, STATWELL_IDLE_TIMEOUT and
// STATWELL_REPLY_TIMEOUT (whole seconds) and STATWELL_SPOOL_LIMIT (bytes, or with a suffix K, M or G for
// units of 1024, 1024^2 or 1024^3). 0 switches a limit off.
#ifndef STATWELL_RUN_LIMITS_H
#define STATWELL_RUN_LIMITS_H

#include <cstddef>

struct RunLimits {
    int connect_timeout;             // seconds for the connection to the proxy
    int idle_timeout;                // seconds the proxy may send nothing
    int reply_timeout;               // seconds from connecting to the reply's end
    unsigned long long spool_limit;  // bytes of reply the spool takes at most
};

// The limits of this run: the defaults (10 s, 60 s, 55 s, 1 GiB) until
// run_limits_read replaces them. The reply's 55 s stay below the 60 s that
// web servers commonly wait for a CGI's output.
extern RunLimits run_limits;

// The longest time-out a setting may give, a day.
enum { max_timeout_seconds = 86400 };

// Reads the four settings into run_limits; an unset variable keeps its
// default. Returns 0, or -1 with the message for the error page in problem
// (size bytes) when one holds anything else than its rule allows, the
// empty text included; the settings before it are read then.
int run_limits_read(char *problem, size_t size);

// run_limits_read once per run: the first call reads, every later one
// gives the same outcome and message.
int run_limits_settle(char *problem, size_t size);

// Reads a count of seconds from 0 to max_timeout_seconds, digits only.
// Returns 0, or -1 (seconds untouched).
int read_timeout_seconds(const char *text, int *seconds);

// Reads a count of bytes: digits, then at most one of K, M, G (either
// case). Returns 0, or -1 (bytes untouched) when malformed or beyond 2^62.
int read_byte_count(const char *text, unsigned long long *bytes);

#endif

// The proxies of the fleet page asked at once: one non-blocking socket per
// proxy and one poll loop, each proxy under the run's connect, idle and
// whole-reply time-outs of its own (run_limits.h), so the whole takes
// about as long as the slowest proxy.
#ifndef STATWELL_FLEET_QUERY_H
#define STATWELL_FLEET_QUERY_H

#include <cstddef>

#include "common/sockets.h"

// The most proxies one fleet page asks, and the most bytes of each reply
// it keeps: a reply longer than that is read no further.
enum { fleet_most_proxies = 64, fleet_reply_size = 256 * 1024 };

// Why a proxy gave no report, in the words of the error pages' causes.
enum FleetCause {
    fleet_answered = 0,  // its reply arrived whole (or its first fleet_reply_size bytes)
    fleet_lookup,        // its name cannot be looked up
    fleet_connect,       // the connection failed
    fleet_send,          // sending the request failed
    fleet_receive,       // receiving the reply failed
    fleet_empty,         // it closed without a byte
    fleet_timeout,       // a time-out ran out
    fleet_status,        // it answered, but not 200 (fleet_table_read decides)
};

// One proxy of the fleet. host and port are the caller's; the rest is
// fleet_query's.
struct FleetProxy {
    char host[256];
    int port;
    FleetCause cause;
    char reason[256];       // the cause in words, "" when answered
    long long elapsed_ms;   // from the start of connecting to the reply's end
    char *reply;            // the bytes kept, heap, fleet_reply_size bytes
    size_t used;            // of reply
    // The loop's own.
    socket_handle handle;
    int stage;
    size_t sent;
    long long started;
    long long last_byte;
};

// Asks every proxy for the operation, without credentials, all at once,
// and fills in what each answered. Sockets are closed when it returns.
void fleet_query(FleetProxy *proxies, size_t count, const char *operation);

// Gives back the replies that fleet_query kept.
void fleet_release(FleetProxy *proxies, size_t count);

#endif

// The proxy's whole reply, received into the spool within the run's limits
// before any of it is converted.
#ifndef STATWELL_RECEIVE_REPLY_H
#define STATWELL_RECEIVE_REPLY_H

#include <cstddef>
#include <cstdio>

#include "common/sockets.h"
#include "statwell/statwell.h"

// Receives the reply from the socket into a fresh spool (spool_file.h)
// through buffer (size bytes), each receive written straight to it, within
// the run's limits (run_limits.h): the idle time-out for each receive, the
// reply time-out counted from started (run_clock.h, when connecting began),
// the spool limit. Returns the spool rewound to its start, or null after
// writing the error page when the spool cannot be made ("fdopen" on
// standard error too) or cannot take the reply, when a limit ran out (the
// spool is removed then), or when the proxy sent nothing.
FILE *receive_reply(socket_handle handle, const PageRequest *request, char *buffer, size_t size, long long started);

#endif

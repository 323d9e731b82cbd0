// The proxy's whole reply, received into the spool within the run's limits
// before any of it is converted.
#ifndef STATWELL_RECEIVE_REPLY_H
#define STATWELL_RECEIVE_REPLY_H

#include <cstddef>
#include <cstdio>

#include "common/sockets.h"
#include "statwell/statwell.h"

// Receives the reply from the socket into a fresh spool (spool_file.h)
// through buffer (size bytes, more than reply_line_size), each receive
// written straight to it, within the run's limits (run_limits.h): the idle
// time-out for each receive, the reply time-out counted from started
// (run_clock.h, when connecting began), the spool limit. Only the proxy's
// orderly close ends a reply; a failed receive is an error, whatever came
// before it. Returns the spool rewound to its start, with the bytes of it
// that make the reply in *length: all of them, or the header block and the
// body its Content-Length declares when more came. Returns null after
// writing the error page (the spool removed) when the spool cannot be made
// ("fdopen" in the log too) or cannot take the reply, when a limit ran
// out, when a receive failed, when the proxy sent nothing, or when the
// body ended before its Content-Length.
FILE *receive_reply(socket_handle handle, const PageRequest *request, char *buffer, size_t size, long long started,
                    unsigned long long *length);

#endif

// The proxy's whole reply, received within the run's limits before any of
// it is converted: in memory when it is small, else in the spool.
#ifndef STATWELL_RECEIVE_REPLY_H
#define STATWELL_RECEIVE_REPLY_H

#include <cstddef>

#include "common/sockets.h"
#include "statwell/reply/line_reader.h"
#include "statwell/statwell.h"

// A reply of up to this many bytes is kept in the receive buffer and read
// from there; only a longer one costs a spool file.
enum { receive_reply_held_size = 65536 };

// Receives the reply from the socket through buffer (size bytes, more
// than receive_reply_held_size and than reply_line_size) within the run's
// limits (run_limits.h): the idle time-out for each receive, the reply
// time-out counted from started (run_clock.h, when connecting began), the
// spool limit. A reply of up to receive_reply_held_size bytes stays in the
// buffer; a longer one goes to a fresh spool (spool_file.h), each receive
// written straight to it. Only the proxy's orderly close ends a reply; a
// failed receive is an error, whatever came before it. Returns 0 with
// reader started at the reply's first byte, ending after all of it, or
// after the header block and the body its Content-Length declares when
// more came. Returns -1 after writing the error page (the spool removed)
// when the spool cannot be made ("fdopen" in the log too) or cannot take
// the reply, when a limit ran out, when a receive failed, when the proxy
// sent nothing, or when the body ended before its Content-Length.
int receive_reply(socket_handle handle, const PageRequest *request, char *buffer, size_t size, long long started,
                  LineReader *reader);

#endif

// Conversion of the proxy's reply into the CGI response.
#ifndef STATWELL_RENDER_REPLY_H
#define STATWELL_RENDER_REPLY_H

#include "common/sockets.h"
#include "statwell/reply/line_reader.h"
#include "statwell/statwell.h"

// Receives the whole reply from the socket (receive_reply.h; started is
// when connecting began, run_clock.h), then writes the response: the CGI
// header block (header_block.h) and either statwell's page of a 200 reply
// or the document of any other, passed through. Returns 0 when a reply was
// converted, 1 when receiving it gave the error page instead. Clears the
// request's passwd and auth on a 401 or 407. Does not close the socket.
int render_reply(socket_handle handle, PageRequest *request, long long started);

// Whether a read of the spool failed, so the page ended early: when so,
// writes the log line that says it. The run's exit status is then 1.
int spool_unreadable(const LineReader *spool, const PageRequest *request);

#endif

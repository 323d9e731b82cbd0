// Conversion of the proxy's reply into the CGI response.
#ifndef STATWELL_RENDER_REPLY_H
#define STATWELL_RENDER_REPLY_H

#include "common/sockets.h"
#include "statwell/statwell.h"

// Spools the whole reply from the socket to a temporary file, then writes
// the response line by line. Returns 0 when a reply was converted, 1 when
// the spool cannot be made ("fdopen" on standard error), cannot take the
// whole reply, or the proxy sent nothing (both an error page). Clears
// the request's passwd and auth on a 401 or 407. Does not close the socket.
int render_reply(socket_handle handle, PageRequest *request);

#endif

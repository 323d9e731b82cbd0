// Conversion of the proxy's reply into the CGI response.
#ifndef STATWELL_RENDER_REPLY_H
#define STATWELL_RENDER_REPLY_H

#include "common/sockets.h"
#include "statwell/statwell.h"

// Spools the whole reply from the socket to a temporary file, then writes
// the response line by line. Returns 0 when a reply was converted, 1 with
// an error page when the spool cannot be made (also "fdopen" on standard
// error) or cannot take the whole reply, when the proxy sent nothing, sent
// nothing for the run's idle time-out or more than its spool limit (the
// spool is removed then). Clears the request's passwd and auth on a 401 or
// 407. Does not close the socket.
int render_reply(socket_handle handle, PageRequest *request);

#endif

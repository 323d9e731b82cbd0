// Sending a whole block on a socket.
#ifndef STATWELL_SEND_ALL_H
#define STATWELL_SEND_ALL_H

#include <cstddef>

#include "common/sockets.h"

// Sends all count bytes, continuing after partial sends. Returns 0, or -1
// after a failed send with the error made the current errno. A peer that
// has gone away is a failure, never a signal that ends the process.
int send_all(socket_handle handle, const char *bytes, size_t count);

// Sends what the socket takes now of count bytes, without waiting on a
// non-blocking socket. Returns the number of bytes sent, or -1 after a
// failed send with the error made the current errno (socket_would_block
// tells whether the socket was only full).
long send_some(socket_handle handle, const char *bytes, size_t count);

#endif

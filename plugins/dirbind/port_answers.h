// Whether a server takes a TCP connection, for telling a refused TLS
// handshake from a server that is down when the client library reports
// both alike.
#ifndef PLUGINS_DIRBIND_PORT_ANSWERS_H
#define PLUGINS_DIRBIND_PORT_ANSWERS_H

// Returns 1 when host (a name, or an address; an IPv6 one without
// brackets) takes a TCP connection on port within seconds, and closes it
// at once without sending a byte; 0 otherwise. Starts and stops the
// sockets layer around it, so it may be called in any state of it.
int port_answers(const char *host, int port, int seconds);

#endif

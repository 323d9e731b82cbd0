// The credential token that carries host, issue time, manager name and
// password from page to page, sealed.
#ifndef STATWELL_AUTH_TOKEN_H
#define STATWELL_AUTH_TOKEN_H

#include "statwell/statwell.h"

// Seconds for which a token is accepted after the run that made it.
enum { token_lifetime = 10800 };

// Replaces the request's auth with a fresh token when a password is known,
// clears it otherwise. The request has its defaults (a host). The inner
// text is "host|port|time|user|password", '%' and '|' in the texts written
// as %25 and %7C; when it does not fit 1023 characters no token is made.
// Returns 1 when the token needed the key and it could not be read, else 0.
int make_auth_token(PageRequest *request);

// Drops any password given so far, then adopts user name and password from
// the request's auth when it opens, is no older than token_lifetime and
// serves the request's proxy (token_serves). A refused token gets its line
// in the error log, with the reason. Returns 1 when the key was needed and
// could not be read, else 0.
int read_auth_token(PageRequest *request);

// Whether a token made for host and port serves the request's proxy, the
// rule of a token's binding: the same host, ASCII case ignored (an absent
// host matches none), and the same port (port_or_default). When it does
// not, logs the refusal and its reason.
int token_serves(const char *host, int port, const PageRequest *request);

#endif

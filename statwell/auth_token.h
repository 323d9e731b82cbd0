// The credential token that carries host, issue time, manager name and
// password from page to page, sealed.
#ifndef STATWELL_AUTH_TOKEN_H
#define STATWELL_AUTH_TOKEN_H

#include "statwell/statwell.h"

// Seconds for which a token is accepted after the run that made it.
enum { token_lifetime = 10800 };

// Replaces the request's auth with a fresh token when a password is known,
// clears it otherwise. The inner text is "host|time|user|password", cut to
// 1023 characters.
void make_auth_token(PageRequest *request);

// Drops any password given so far, then adopts user name and password from
// the request's auth when it opens, is no older than token_lifetime and was
// made for the request's host (ASCII case ignored).
void read_auth_token(PageRequest *request);

// Set when a run needed the key (to seal or open a token) and could not
// read it; the entry then writes the key's error page.
extern int token_key_needed_but_missing;

#endif

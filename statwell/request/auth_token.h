// The credential token that carries host, issue time, manager name and
// password from page to page, sealed.
#ifndef STATWELL_AUTH_TOKEN_H
#define STATWELL_AUTH_TOKEN_H

#include "statwell/statwell.h"

// Seconds for which a token is accepted after the run that made it.
enum { token_lifetime = 10800 };

// The outcomes of making or reading a token: done (a token made, cleared,
// adopted or refused), or not done because the token needed the key or the
// cipher and it could not be used (the key's error page, or the cipher's,
// tells it: tokens_unusable_page).
enum AuthTokenOutcome { auth_token_done = 0, auth_token_unusable };

// Replaces the request's auth with a fresh token when a password is known,
// clears it otherwise. The request has its defaults (a host). The inner
// text is "host|port|time|session|user|password", '%' and '|' in the texts
// written as %25 and %7C; when it does not fit 1023 characters no token is
// made. The session is the accepted token's (auth_session), or a new one
// for a typed password: a login. Returns auth_token_unusable when the
// token needed the key or the cipher and it could not be used, else
// auth_token_done.
AuthTokenOutcome make_auth_token(PageRequest *request);

// Drops any password given so far, then adopts user name and password from
// the request's auth when it opens, is no older than token_lifetime, serves
// the request's proxy (token_proxy_mismatch) and its session has not ended
// (ended_sessions.h). A refused token's reason is kept for its line in the
// error log (log_token_refusals); so is one of an earlier release, which
// carries no session.
// Returns auth_token_unusable when the key or the cipher was needed and
// could not be used, else auth_token_done.
AuthTokenOutcome read_auth_token(PageRequest *request);

// The session id of the password the request holds, when it came from an
// accepted token of this run; null otherwise (no password, or one typed).
const char *auth_session(const PageRequest *request);

// Forgets the accepted token's session: the request's password was typed
// or dropped after the token. parse_request calls it.
void auth_session_forget(void);

// Whether a token of this run was not accepted because the file of ended
// sessions exists but cannot be read: the page is then an error page
// (ended_sessions_remedy), and every token is refused so.
int auth_session_unknown(void);

// Why a token made for host and port does not serve the request's proxy,
// by the rule of a token's binding: the same host, ASCII case ignored (an
// absent host matches none), and the same port (port_or_default). Null
// when it serves; else the reason for refuse_auth_token ("made for another
// host", "made for another port"). Logs nothing.
const char *token_proxy_mismatch(const char *host, int port, const PageRequest *request);

// Remembers, for the rest of the run, that a token was refused, and keeps
// the reason (a text that lasts the run, such as a literal) for its line.
// The first four reasons of a run are kept.
void refuse_auth_token(const char *reason);

// Writes "token refused: REASON" to the error log for each reason kept
// since the last call, naming the request's proxy: parse_request calls it
// once the request is whole, so that the line names the proxy that the
// request asks for, not one that a later parameter replaced.
void log_token_refusals(const PageRequest *request);

// Whether a token of this run was refused: it did not open, had expired
// or does not serve the request's proxy. The page is then the login form.
int auth_token_refused(void);

// Starts a run's tokens: none refused yet. parse_request calls it first.
void auth_token_start(void);

// Writes the error page of a run whose token could not be made or read
// (auth_token_unusable): the key's, naming the file and the remedy, or,
// with a key that reads, the cipher's, naming why it cannot be used.
void tokens_unusable_page(const PageRequest *request);

#endif

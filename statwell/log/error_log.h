// Lines for the web server's error log: statwell's standard error, which
// every web server files with the request. One line per event, naming the
// proxy; never a password, a token, the key or a token's inner text.
// Every line begins "statwell: TIME CLIENT ": the time in ISO 8601 UTC and
// the client's address (REMOTE_ADDR, "-" without one), so that a tool such
// as fail2ban can read it whatever the web server puts before it.
#ifndef STATWELL_ERROR_LOG_H
#define STATWELL_ERROR_LOG_H

#include "statwell/pages/pages.h"
#include "statwell/statwell.h"

// Writes "statwell: TIME CLIENT WHAT (proxy HOST:PORT)" and a line feed,
// the host and port being the request's (the defaults when it has none
// yet); without a request the proxy part is left out. A trailing line feed
// of what is dropped and inner ones become blanks; other control bytes,
// and every one of the host's, line feeds included, are written as \xHH,
// so no request can forge a line. The line is cut at 1023 bytes.
void log_event(const PageRequest *request, const char *what);

// Writes "statwell: TIME CLIENT login refused: manager "NAME" for proxy
// HOST:PORT": the proxy refused the credentials sent. The name is cleaned
// as log_event cleans its texts, '"' and '\' included as \xHH, so the
// name's quotes always close it.
void log_login_refused(const PageRequest *request);

// Writes the error page with the status and the message, and its line in
// the error log: "error page: " and the message, or log_reason instead
// when not null.
void report_error_page(const PageRequest *request, PageStatus status, const char *message, const char *log_reason);

#endif

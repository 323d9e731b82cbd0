// Lines for the web server's error log: statwell's standard error, which
// every web server files with the request. One line per event, naming the
// proxy; never a password, a token, the key or a token's inner text.
#ifndef STATWELL_ERROR_LOG_H
#define STATWELL_ERROR_LOG_H

#include "statwell/statwell.h"

// Writes "statwell: WHAT (proxy HOST:PORT)" and a line feed, the host and
// port being the request's (the defaults when it has none yet); without a
// request the proxy part is left out. A trailing line feed of what is
// dropped and inner ones become blanks; other control bytes are written as
// \xHH, so no request can forge a line. The line is cut at 1023 bytes.
void log_event(const PageRequest *request, const char *what);

// Writes the error page with the message, and its line in the error log:
// "error page: " and the message, or log_reason instead when not null.
void report_error_page(const PageRequest *request, const char *message, const char *log_reason);

#endif

// The fixed pages of statwell: login form, error page, footer. A page's
// CGI header block goes to standard output, the page itself through the
// page's output buffer (page_output.h).
#ifndef STATWELL_PAGES_H
#define STATWELL_PAGES_H

#include "statwell/statwell.h"

// The HTTP statuses of statwell's own pages: the login form and every
// converted page answer 200, an error page names what failed.
enum PageStatus {
    status_ok = 200,
    status_bad_request = 400,         // a malformed host, port, operation or CONTENT_LENGTH
    status_forbidden = 403,           // a proxy that STATWELL_PROXIES does not allow
    status_method_not_allowed = 405,  // a request method other than GET, HEAD and POST
    status_request_timeout = 408,     // a request body that did not arrive in time
    status_content_too_large = 413,   // a request body over the limit
    status_internal_error = 500,      // the key, the spool, a setting or a socket of statwell's own
    status_bad_gateway = 502,         // the proxy cannot be reached, or its reply kept
    status_gateway_timeout = 504,     // the proxy did not answer in time
};

// The reason phrase of a PageStatus ("Bad Gateway").
const char *page_status_reason(PageStatus status);

// Writes to standard output the CGI header block of an HTML page of
// statwell's own: a "Status:" line unless the status is 200 (and for a
// 405 the methods allowed), the content type, statwell's page headers
// (page_headers.h), the blank line.
void print_html_header_block(PageStatus status);

// Writes the whole login form page, its fields filled with host, port and
// manager name (null is empty); the password field is always empty.
void print_login_form(const char *host, int port, const char *user_name);

// The login form as print_login_form writes it, with the line "Your
// session has ended (expired, logged out, or made for another proxy); log
// in again." above the form: the answer to a token that was refused.
void print_session_ended_form(const char *host, int port, const char *user_name);

// The login form with the line "You have logged out: the links of that
// session no longer open.": the answer to a Log out that was recorded.
void print_logged_out_form(const char *host, int port, const char *user_name);

// The login form as print_login_form writes it for the request's host,
// port and manager name, answered with 403 and a notice above the form:
// the answer to a proxy's 401 or 407. With credentials_sent the notice is
// "The proxy refused this manager name and password for OPERATION.",
// without "The proxy asks for a manager name and password for
// OPERATION."; the menu's operation is named "the menu". The form keeps
// the operation (but the menu's) in a hidden field, so that the login
// leads back to the report. A notice too long for its buffer is cut.
void print_refused_login_form(const PageRequest *request, int credentials_sent);

// Writes the whole error page with the status and the message (escaped);
// its footer is that of the request (null for none).
void print_error_page(PageStatus status, const char *message, const PageRequest *request);

// Adds the footer to the page: with a request, first its "Log out" link
// (the operation "logout" with the request's token, which ends its
// session and shows the login form for its host, port and name); then
// date, program name, version and this machine's name ("unknown" when it
// cannot be read).
void print_footer(const PageRequest *request);

#endif

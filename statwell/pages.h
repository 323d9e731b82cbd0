// The fixed pages of statwell: login form, error page, footer. A page's
// CGI header block goes to standard output, the page itself through the
// page's output buffer (page_output.h).
#ifndef STATWELL_PAGES_H
#define STATWELL_PAGES_H

// Writes the whole login form page, its fields filled with host, port and
// manager name (null is empty); the password field is always empty.
void print_login_form(const char *host, int port, const char *user_name);

// Writes the whole error page with the message (escaped).
void print_error_page(const char *message);

// Adds the footer to the page: date, program name, version and this
// machine's name ("unknown" when it cannot be read).
void print_footer(void);

#endif

// The links of statwell's pages back to statwell.
#ifndef STATWELL_MAKE_LINK_H
#define STATWELL_MAKE_LINK_H

#include <cstddef>

#include "statwell/statwell.h"

// The size of a link buffer: every link of a page fits one.
enum { link_size = 1024 };

// Writes the link back to statwell for the operation into link (size
// bytes), with host, port, manager name and token, each value
// percent-encoded. Returns 1, or 0 when the link was cut: a cut falls
// between whole values' characters, never inside a percent sequence.
int make_link(char *link, size_t size, const PageRequest *request, const char *operation);

// The same link with more parameters after the token: extra is written as
// it stands ("&refresh=10"), so it holds only characters that need no
// encoding. Returns as make_link does.
int make_link_with(char *link, size_t size, const PageRequest *request, const char *operation, const char *extra);

// Writes the "Log out" link into link (size bytes): statwell's own
// operation "logout" with the request's host, port, manager name and token,
// whose session it ends. Returns as make_link does.
int make_logout_link(char *link, size_t size, const PageRequest *request);

#endif

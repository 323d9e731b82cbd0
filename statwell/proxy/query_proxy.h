// The cache_object request to the proxy.
#ifndef STATWELL_QUERY_PROXY_H
#define STATWELL_QUERY_PROXY_H

#include <cstddef>

#include "statwell/statwell.h"

// Connects to the request's host and port, sends the request for its
// operation (with Basic credentials when a password is known) and renders
// the reply. Every failure writes the error page. Returns the exit status.
int query_proxy(PageRequest *request);

// Whether text can stand in the request line: no blank, no control byte.
// Form decoding can turn %0D%0A or '+' into such bytes, which would break
// the request line or smuggle header lines into the request.
int fits_request_line(const char *text);

// Formats the request bytes into destination (size bytes). Returns 1, or 0
// (and the empty text) when the host or operation holds a blank or a control
// character, or the credentials or the whole request do not fit.
int format_proxy_request(const PageRequest *request, char *destination, size_t size);

#endif

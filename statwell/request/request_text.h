// The request text of one CGI run.
#ifndef STATWELL_REQUEST_TEXT_H
#define STATWELL_REQUEST_TEXT_H

#include <cstddef>
#include <cstdio>

#include "statwell/pages/pages.h"

// The largest POST body that statwell accepts.
enum { max_content_length = 65536 };

// Reads the request text from the CGI environment: for a POST (any case)
// with a CONTENT_LENGTH above 0, the bytes that input holds up to that
// length (fewer when the input ends before); otherwise a copy of
// QUERY_STRING, or null when it is not set. A heap copy. The body must
// have come whole within wait_seconds (0: no time-out). Returns null with
// the error page's status in *refusal and its message in message (size
// bytes) for a POST whose CONTENT_LENGTH is not digits only (400), is
// above max_content_length (413, nothing read), or whose body did not
// come in time (408); *refusal is status_ok otherwise. A POST without
// CONTENT_LENGTH has no body.
char *read_request_text(FILE *input, int wait_seconds, PageStatus *refusal, char *message, size_t size);

#endif

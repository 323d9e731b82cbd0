// The request text of one CGI run.
#ifndef STATWELL_REQUEST_TEXT_H
#define STATWELL_REQUEST_TEXT_H

#include <cstdio>

// The largest POST body that statwell accepts.
enum { max_content_length = 65536 };

// Reads the request text from the CGI environment: for a POST (any case)
// with a positive CONTENT_LENGTH, the bytes that input holds up to that
// length; otherwise a copy of QUERY_STRING, or null when it is not set.
// A heap copy. A CONTENT_LENGTH above max_content_length sets *too_long
// and gives null without reading.
char *read_request_text(FILE *input, int *too_long);

#endif

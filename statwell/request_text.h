// The request text of one CGI run and its parameters.
#ifndef STATWELL_REQUEST_TEXT_H
#define STATWELL_REQUEST_TEXT_H

#include <cstdio>

#include "statwell/statwell.h"

// The largest POST body that statwell accepts.
enum { max_content_length = 65536 };

// Reads the request text from the CGI environment: for a POST (any case)
// with a positive CONTENT_LENGTH, the bytes that input holds up to that
// length; otherwise a copy of QUERY_STRING, or null when it is not set.
// A heap copy. A CONTENT_LENGTH above max_content_length sets *too_long
// and gives null without reading.
char *read_request_text(FILE *input, int *too_long);

// Parses a request text into a new PageRequest: parameters split at '&',
// key and value at the first '=', both form-decoded; reads an auth token
// when met and makes a fresh one after the last parameter. A host parameter
// after an accepted token that names another host drops the password.
// Null or empty text gives null (no request).
PageRequest *parse_request(const char *text);

#endif

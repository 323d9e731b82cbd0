// Parsing of the request text into a PageRequest.
#ifndef STATWELL_PARSE_REQUEST_H
#define STATWELL_PARSE_REQUEST_H

#include "statwell/statwell.h"

// Parses a request text into a new PageRequest: parameters split at '&',
// key and value at the first '=', both form-decoded; reads an auth token
// when met and makes a fresh one after the last parameter. A host parameter
// after an accepted token that names another host drops the password.
// Null or empty text gives null (no request).
PageRequest *parse_request(const char *text);

#endif

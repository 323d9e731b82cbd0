// Parsing of the request text into a PageRequest.
#ifndef STATWELL_PARSE_REQUEST_H
#define STATWELL_PARSE_REQUEST_H

#include "statwell/statwell.h"

// Parses a request text into a new PageRequest: parameters split at '&',
// key and value at the first '=', both form-decoded; reads an auth token
// when met and makes a fresh one after the last parameter. A host or port
// parameter after an accepted token that names another proxy drops the
// password. "refresh" takes whole seconds from 5 to 3600 (anything else
// means none); "format" takes "csv" or "json" (anything else means HTML); "view" takes "fleet" (anything else means
// one proxy's page).
// The request then gets its defaults: host "localhost", port 3128 (also for
// a port of 0), the empty operation. Null or empty text gives null (no
// request). A request without credentials or a token of its own takes the
// manager's name and password from HTTP_AUTHORIZATION's Basic credentials,
// for itself alone: no token is made of them (nor for a scrape,
// format=prometheus). *tokens_unusable (when not null) is set to 1 when a
// token needed the key or the cipher and it could not be used
// (tokens_unusable_page tells it), else to 0.
PageRequest *parse_request(const char *text, int *tokens_unusable);

#endif

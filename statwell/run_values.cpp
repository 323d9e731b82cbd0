// The run values of statwell, set by the entry at start-up.
#include "statwell/statwell.h"

#ifndef STATWELL_VERSION
#define STATWELL_VERSION "unknown"
#endif

int start_time = 0;
const char *program_name = "";
const char *cgi_path = "/cgi-bin/statwell.cgi";
const char *client_address = "";
const char *const version_string = STATWELL_VERSION;

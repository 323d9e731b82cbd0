// What the statwell fuzz targets share: a token key of their own, the
// release of a parsed request, and the spool back end they link instead of
// the platform's.
#ifndef FUZZ_STATWELL_SUPPORT_H
#define FUZZ_STATWELL_SUPPORT_H

#include <string>

#include "statwell/statwell.h"

// Points STATWELL_KEY_FILE at a fresh 32-byte key in a temporary folder,
// and STATWELL_SESSION_FILE at a file beside it, removed again when the
// process ends. Call once, before any token.
void use_fuzz_key(void);

// Releases a request and every text it holds.
void release_request(PageRequest *request);

// The text as the request holds it, the empty text for an absent one.
std::string text_or_empty(const char *text);

// Closes the spool of the last rendered reply, if any: the spool back end
// of the targets keeps it in memory and leaves it open, as a run of the
// program leaves its spool to the process's end.
void close_spool(void);

#endif

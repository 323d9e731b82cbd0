// What the statwell fuzz targets share: a token key of their own and the
// release of a parsed request.
#ifndef FUZZ_STATWELL_SUPPORT_H
#define FUZZ_STATWELL_SUPPORT_H

#include <string>

#include "statwell/statwell.h"

// Points STATWELL_KEY_FILE at a fresh 32-byte key in a temporary folder,
// removed again when the process ends. Call once, before any token.
void use_fuzz_key(void);

// Releases a request and every text it holds.
void release_request(PageRequest *request);

// The text as the request holds it, the empty text for an absent one.
std::string text_or_empty(const char *text);

#endif

// Clearing memory that held a secret: a password, a key, the plain bytes of
// a token. Unlike a plain memset, the writes stay even where the memory is
// never read again. One back end per platform.
#ifndef COMMON_WIPE_SECRET_H
#define COMMON_WIPE_SECRET_H

#include <cstddef>

// Sets count bytes at bytes to zero; a count of 0 writes nothing.
void wipe_secret(void *bytes, size_t count);

#endif

// Bytes from the system's cryptographic random source, for keys and
// nonces. One back end per platform: getrandom, BCryptGenRandom.
#ifndef COMMON_RANDOM_BYTES_H
#define COMMON_RANDOM_BYTES_H

#include <cstddef>

// Fills bytes with count random bytes. Returns 0, or -1 when the source
// fails (bytes then holds nothing to use).
int random_bytes(unsigned char *bytes, size_t count);

#endif

// The rounds that the MD5 crypt and sha-crypt share: each round's digest
// takes the last digest and the password (in an order the round's parity
// sets), the salt unless the round is a multiple of 3, and the password
// once more unless it is a multiple of 7.
#ifndef PLUGINS_PASSFOLD_CRYPT_ROUNDS_H
#define PLUGINS_PASSFOLD_CRYPT_ROUNDS_H

#include <cstddef>
#include <cstdint>

#include "plugins/passfold/digest.h"

// Runs rounds rounds with the started digest, starting from and ending in
// last (digest_size bytes of the digest's kind).
void crypt_rounds(Digest *digest, uint32_t rounds, unsigned char *last, const void *password, size_t password_length,
                  const void *salt, size_t salt_length);

#endif

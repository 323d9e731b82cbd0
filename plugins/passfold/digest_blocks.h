// The block functions under digest.cpp, one file each: each takes the
// chaining state and one whole block (64 bytes; 128 for SHA-512), and
// gives the initial state.
#ifndef PLUGINS_PASSFOLD_DIGEST_BLOCKS_H
#define PLUGINS_PASSFOLD_DIGEST_BLOCKS_H

#include <cstdint>

void md5_initial(uint32_t *state);
void md5_block(uint32_t *state, const unsigned char *block);
void sha1_initial(uint32_t *state);
void sha1_block(uint32_t *state, const unsigned char *block);
void sha256_initial(uint32_t *state);
void sha256_block(uint32_t *state, const unsigned char *block);
void sha512_initial(uint64_t *state);
void sha512_block(uint64_t *state, const unsigned char *block);

#endif

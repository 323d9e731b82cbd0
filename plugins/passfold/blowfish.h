// The Blowfish block cipher over 64-bit blocks held as two 32-bit halves,
// the first the block's top half. The key schedule is left to its user
// (bcrypt's is its own): it sets the P-array and the S-boxes from the
// initial state.
#ifndef PLUGINS_PASSFOLD_BLOWFISH_H
#define PLUGINS_PASSFOLD_BLOWFISH_H

#include <cstdint>

enum { blowfish_p_entries = 18 };

struct BlowfishState {
    uint32_t p[blowfish_p_entries];
    uint32_t s[4][256];
};

// Sets state to the cipher's initial tables, before any key.
void blowfish_initial_state(BlowfishState *state);

// Encrypts the block (left, right) in place with state.
void blowfish_encrypt(const BlowfishState *state, uint32_t *left, uint32_t *right);

#endif

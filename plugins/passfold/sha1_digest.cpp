// SHA-1's block function (FIPS 180-4, 6.1.2): 80 steps over big-endian
// words, four functions and constants of 20 steps each.
#include <cstdint>

#include "plugins/passfold/digest_blocks.h"

namespace {

const uint32_t constants[4] = {0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xca62c1d6};

inline uint32_t rotate_left(uint32_t value, int count)
{
    // Count must stay within 1 to 31, since 0 would shift right by 32, which is undefined.
    return (value << count) | (value >> (32 - count));
}

}  // namespace

void sha1_initial(uint32_t *state)
{
    state[0] = 0x67452301;
    state[1] = 0xefcdab89;
    state[2] = 0x98badcfe;
    state[3] = 0x10325476;
    state[4] = 0xc3d2e1f0;
}

// Blocks are 64 bytes and go in message order after sha1_initial, as each call builds on the state
// the last one left.
void sha1_block(uint32_t *state, const unsigned char *block)
{
    uint32_t w[80];
    for (int t = 0; t < 16; t++)
        w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) | (uint32_t(block[4 * t + 2]) << 8) |
               block[4 * t + 3];
#pragma GCC unroll 64
    for (int t = 16; t < 80; t++)
        w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 80
    for (int t = 0; t < 80; t++) {
        uint32_t f;
        // Each bit of b picks c where set, d where clear.
        if (t < 20)
            f = (b & c) ^ (~b & d);
        else if (t < 40 || t >= 60)
            f = b ^ c ^ d;
        else
            f = (b & c) ^ (b & d) ^ (c & d);
        // Needs a and e before the moves below overwrite them; t / 20 is 2 at step 59, 3 at step
        // 60.
        uint32_t next = rotate_left(a, 5) + f + e + constants[t / 20] + w[t];
        // Moved from e upwards, so each value is copied before it is replaced.
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// SHA-256's block function (FIPS 180-4, 6.2.2): 64 steps over big-endian
// 32-bit words. The constants are those the standard prints (4.2.2,
// 5.3.3): the fractional parts of the cube roots of the first 64 primes,
// and of the square roots of the first 8 for the initial state.
#include <cstdint>

#include "plugins/passfold/digest_blocks.h"

namespace {

// clang-format off
const uint32_t constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

const uint32_t initial[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};
// clang-format on

inline uint32_t rotate_right(uint32_t value, int count)
{
    return (value >> count) | (value << (32 - count));
}

// One step: the new e is d + T1, the new a is T1 + T2 (FIPS 180-4,
// 6.2.2), written into d and h, which the next step names e and a.
inline void step(uint32_t a, uint32_t b, uint32_t c, uint32_t &d, uint32_t e, uint32_t f, uint32_t g, uint32_t &h,
                 uint32_t constant_and_word)
{
    uint32_t t1 =
        h + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) + (g ^ (e & (f ^ g))) + constant_and_word;
    uint32_t t2 = (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) + ((a & b) | (c & (a | b)));
    d += t1;
    h = t1 + t2;
}

}  // namespace

void sha256_initial(uint32_t *state)
{
    for (int i = 0; i < 8; i++)
        state[i] = initial[i];
}

void sha256_block(uint32_t *state, const unsigned char *block)
{
    uint32_t w[64];
    for (int t = 0; t < 16; t++)
        w[t] = (uint32_t(block[4 * t]) << 24) | (uint32_t(block[4 * t + 1]) << 16) | (uint32_t(block[4 * t + 2]) << 8) |
               block[4 * t + 3];
#pragma GCC unroll 48
    for (int t = 16; t < 64; t++) {
        uint32_t s0 = rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
        uint32_t s1 = rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Eight steps a turn, the working variables named in turn rather than
    // moved.
#pragma GCC unroll 8
    for (int t = 0; t < 64; t += 8) {
        step(a, b, c, d, e, f, g, h, constants[t] + w[t]);
        step(h, a, b, c, d, e, f, g, constants[t + 1] + w[t + 1]);
        step(g, h, a, b, c, d, e, f, constants[t + 2] + w[t + 2]);
        step(f, g, h, a, b, c, d, e, constants[t + 3] + w[t + 3]);
        step(e, f, g, h, a, b, c, d, constants[t + 4] + w[t + 4]);
        step(d, e, f, g, h, a, b, c, constants[t + 5] + w[t + 5]);
        step(c, d, e, f, g, h, a, b, constants[t + 6] + w[t + 6]);
        step(b, c, d, e, f, g, h, a, constants[t + 7] + w[t + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

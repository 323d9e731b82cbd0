// SHA-512's block function (FIPS 180-4, 6.4.2): 80 steps over big-endian
// 64-bit words. The constants are those the standard prints (4.2.3,
// 5.3.5): the fractional parts of the cube roots of the first 80 primes,
// and of the square roots of the first 8 for the initial state.
#include <cstdint>

#include "plugins/passfold/digest_blocks.h"

namespace {

// clang-format off
const uint64_t constants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

const uint64_t initial[8] = {
    0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
    0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
};
// clang-format on

inline uint64_t rotate_right(uint64_t value, int count)
{
    return (value >> count) | (value << (64 - count));
}

// One step: the new e is d + T1, the new a is T1 + T2 (FIPS 180-4,
// 6.4.2), written into d and h, which the next step names e and a.
inline void step(uint64_t a, uint64_t b, uint64_t c, uint64_t &d, uint64_t e, uint64_t f, uint64_t g, uint64_t &h,
                 uint64_t constant_and_word)
{
    uint64_t t1 =
        h + (rotate_right(e, 14) ^ rotate_right(e, 18) ^ rotate_right(e, 41)) + (g ^ (e & (f ^ g))) + constant_and_word;
    uint64_t t2 = (rotate_right(a, 28) ^ rotate_right(a, 34) ^ rotate_right(a, 39)) + ((a & b) | (c & (a | b)));
    d += t1;
    h = t1 + t2;
}

// The big-endian word at bytes.
inline uint64_t load_big_endian(const unsigned char *bytes)
{
    return (uint64_t(bytes[0]) << 56) | (uint64_t(bytes[1]) << 48) | (uint64_t(bytes[2]) << 40) |
           (uint64_t(bytes[3]) << 32) | (uint64_t(bytes[4]) << 24) | (uint64_t(bytes[5]) << 16) |
           (uint64_t(bytes[6]) << 8) | uint64_t(bytes[7]);
}

// Writes word t + 16 of the schedule (FIPS 180-4, 6.4.2) over word t,
// which the ring of 16 words at w holds at index j.
inline void next_word(uint64_t *w, int j)
{
    uint64_t w15 = w[(j + 1) & 15], w2 = w[(j + 14) & 15];
    uint64_t s0 = rotate_right(w15, 1) ^ rotate_right(w15, 8) ^ (w15 >> 7);
    uint64_t s1 = rotate_right(w2, 19) ^ rotate_right(w2, 61) ^ (w2 >> 6);
    w[j] += s0 + w[(j + 9) & 15] + s1;
}

}  // namespace

void sha512_initial(uint64_t *state)
{
    for (int i = 0; i < 8; i++)
        state[i] = initial[i];
}

void sha512_block(uint64_t *state, const unsigned char *block)
{
    // The message schedule in a ring of 16 words: the first turn reads
    // the block's words, each later one first makes the next 16.
    uint64_t w[16];
    for (int j = 0; j < 16; j++)
        w[j] = load_big_endian(block + 8 * j);
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Sixteen steps a turn, the working variables named in turn rather
    // than moved; a turn is a loop of its own, kept small for the
    // processor's cache of decoded instructions.
    for (int t = 0; t < 80; t += 16) {
        const uint64_t *k = constants + t;
        if (t > 0) {
#pragma GCC unroll 16
            for (int j = 0; j < 16; j++)
                next_word(w, j);
        }
        step(a, b, c, d, e, f, g, h, k[0] + w[0]);
        step(h, a, b, c, d, e, f, g, k[1] + w[1]);
        step(g, h, a, b, c, d, e, f, k[2] + w[2]);
        step(f, g, h, a, b, c, d, e, k[3] + w[3]);
        step(e, f, g, h, a, b, c, d, k[4] + w[4]);
        step(d, e, f, g, h, a, b, c, k[5] + w[5]);
        step(c, d, e, f, g, h, a, b, k[6] + w[6]);
        step(b, c, d, e, f, g, h, a, k[7] + w[7]);
        step(a, b, c, d, e, f, g, h, k[8] + w[8]);
        step(h, a, b, c, d, e, f, g, k[9] + w[9]);
        step(g, h, a, b, c, d, e, f, k[10] + w[10]);
        step(f, g, h, a, b, c, d, e, k[11] + w[11]);
        step(e, f, g, h, a, b, c, d, k[12] + w[12]);
        step(d, e, f, g, h, a, b, c, k[13] + w[13]);
        step(c, d, e, f, g, h, a, b, k[14] + w[14]);
        step(b, c, d, e, f, g, h, a, k[15] + w[15]);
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

// Traditional DES crypt. The tables are those of FIPS 46, held as zero-based
// bit indexes; the final permutation and the S-boxes are kept in the
// rearranged forms described beside them. The working tables of the cipher
// (S-boxes merged with P, the key permutations by nibble) are derived from
// them at compile time, so the standard's tables stay the only source.
#include "plugins/passfold/traditional_crypt.h"

#include <cstring>

#include "common/wipe_secret.h"

namespace {

const int block_bits = 64;
const int half_bits = 32;
const int key_bits = 56;
const int round_key_bits = 48;
const int rounds = 16;
const int salt_characters = 2;
const int hash_characters = 11;
const int encryptions = 25;

static_assert(hash_characters * 6 == block_bits + 2, "11 groups of six bits cover the block and two zero bits");
static_assert(traditional_crypt_size == salt_characters + hash_characters + 1,
              "result: salt, hash characters and terminator");

// The standard's tables, laid out as it prints them.
// clang-format off

// IP.
constexpr unsigned char initial_permutation[64] = {
    57, 49, 41, 33, 25, 17,  9,  1,
    59, 51, 43, 35, 27, 19, 11,  3,
    61, 53, 45, 37, 29, 21, 13,  5,
    63, 55, 47, 39, 31, 23, 15,  7,
    56, 48, 40, 32, 24, 16,  8,  0,
    58, 50, 42, 34, 26, 18, 10,  2,
    60, 52, 44, 36, 28, 20, 12,  4,
    62, 54, 46, 38, 30, 22, 14,  6,
};

// The inverse of IP with the two halves of its source exchanged (each
// published entry minus 1, XOR 32): the rounds never swap the halves.
constexpr unsigned char final_permutation[64] = {
     7, 39, 15, 47, 23, 55, 31, 63,
     6, 38, 14, 46, 22, 54, 30, 62,
     5, 37, 13, 45, 21, 53, 29, 61,
     4, 36, 12, 44, 20, 52, 28, 60,
     3, 35, 11, 43, 19, 51, 27, 59,
     2, 34, 10, 42, 18, 50, 26, 58,
     1, 33,  9, 41, 17, 49, 25, 57,
     0, 32,  8, 40, 16, 48, 24, 56,
};

// E, the expansion of a 32-bit half to 48 bits.
constexpr unsigned char expansion[48] = {
    31,  0,  1,  2,  3,  4,
     3,  4,  5,  6,  7,  8,
     7,  8,  9, 10, 11, 12,
    11, 12, 13, 14, 15, 16,
    15, 16, 17, 18, 19, 20,
    19, 20, 21, 22, 23, 24,
    23, 24, 25, 26, 27, 28,
    27, 28, 29, 30, 31,  0,
};

// P, applied to the S-box outputs.
constexpr unsigned char permutation[32] = {
    15,  6, 19, 20, 28, 11, 27, 16,
     0, 14, 22, 25,  4, 17, 30,  9,
     1,  7, 23, 13, 31, 26,  2,  8,
    18, 12, 29,  5, 21, 10,  3, 24,
};

// PC-1: C is entries 0 to 27, D entries 28 to 55.
constexpr unsigned char permuted_choice_1[56] = {
    56, 48, 40, 32, 24, 16,  8,
     0, 57, 49, 41, 33, 25, 17,
     9,  1, 58, 50, 42, 34, 26,
    18, 10,  2, 59, 51, 43, 35,
    62, 54, 46, 38, 30, 22, 14,
     6, 61, 53, 45, 37, 29, 21,
    13,  5, 60, 52, 44, 36, 28,
    20, 12,  4, 27, 19, 11,  3,
};

// PC-2, over C and D side by side.
constexpr unsigned char permuted_choice_2[48] = {
    13, 16, 10, 23,  0,  4,
     2, 27, 14,  5, 20,  9,
    22, 18, 11,  3, 25,  7,
    15,  6, 26, 19, 12,  1,
    40, 51, 30, 36, 46, 54,
    29, 39, 50, 44, 32, 47,
    43, 48, 38, 55, 33, 52,
    45, 41, 49, 35, 28, 31,
};

// S1 to S8, each indexed directly by its 6-bit input b (first input bit
// most significant): entry b is the published value at row
// 2 * (b >> 5) + (b & 1), column (b >> 1) & 15.
constexpr unsigned char s_boxes[8][64] = {
    {
        14,  0,  4, 15, 13,  7,  1,  4,  2, 14, 15,  2, 11, 13,  8,  1,
         3, 10, 10,  6,  6, 12, 12, 11,  5,  9,  9,  5,  0,  3,  7,  8,
         4, 15,  1, 12, 14,  8,  8,  2, 13,  4,  6,  9,  2,  1, 11,  7,
        15,  5, 12, 11,  9,  3,  7, 14,  3, 10, 10,  0,  5,  6,  0, 13,
    },
    {
        15,  3,  1, 13,  8,  4, 14,  7,  6, 15, 11,  2,  3,  8,  4, 14,
         9, 12,  7,  0,  2,  1, 13, 10, 12,  6,  0,  9,  5, 11, 10,  5,
         0, 13, 14,  8,  7, 10, 11,  1, 10,  3,  4, 15, 13,  4,  1,  2,
         5, 11,  8,  6, 12,  7,  6, 12,  9,  0,  3,  5,  2, 14, 15,  9,
    },
    {
        10, 13,  0,  7,  9,  0, 14,  9,  6,  3,  3,  4, 15,  6,  5, 10,
         1,  2, 13,  8, 12,  5,  7, 14, 11, 12,  4, 11,  2, 15,  8,  1,
        13,  1,  6, 10,  4, 13,  9,  0,  8,  6, 15,  9,  3,  8,  0,  7,
        11,  4,  1, 15,  2, 14, 12,  3,  5, 11, 10,  5, 14,  2,  7, 12,
    },
    {
         7, 13, 13,  8, 14, 11,  3,  5,  0,  6,  6, 15,  9,  0, 10,  3,
         1,  4,  2,  7,  8,  2,  5, 12, 11,  1, 12, 10,  4, 14, 15,  9,
        10,  3,  6, 15,  9,  0,  0,  6, 12, 10, 11,  1,  7, 13, 13,  8,
        15,  9,  1,  4,  3,  5, 14, 11,  5, 12,  2,  7,  8,  2,  4, 14,
    },
    {
         2, 14, 12, 11,  4,  2,  1, 12,  7,  4, 10,  7, 11, 13,  6,  1,
         8,  5,  5,  0,  3, 15, 15, 10, 13,  3,  0,  9, 14,  8,  9,  6,
         4, 11,  2,  8,  1, 12, 11,  7, 10,  1, 13, 14,  7,  2,  8, 13,
        15,  6,  9, 15, 12,  0,  5,  9,  6, 10,  3,  4,  0,  5, 14,  3,
    },
    {
        12, 10,  1, 15, 10,  4, 15,  2,  9,  7,  2, 12,  6,  9,  8,  5,
         0,  6, 13,  1,  3, 13,  4, 14, 14,  0,  7, 11,  5,  3, 11,  8,
         9,  4, 14,  3, 15,  2,  5, 12,  2,  9,  8,  5, 12, 15,  3, 10,
         7, 11,  0, 14,  4,  1, 10,  7,  1,  6, 13,  0, 11,  8,  6, 13,
    },
    {
         4, 13, 11,  0,  2, 11, 14,  7, 15,  4,  0,  9,  8,  1, 13, 10,
         3, 14, 12,  3,  9,  5,  7, 12,  5,  2, 10, 15,  6,  8,  1,  6,
         1,  6,  4, 11, 11, 13, 13,  8, 12,  1,  3,  4,  7, 10, 14,  7,
        10,  9, 15,  5,  6,  0,  8, 15,  0, 14,  5,  2,  9,  3,  2, 12,
    },
    {
        13,  1,  2, 15,  8, 13,  4,  8,  6, 10, 15,  3, 11,  7,  1,  4,
        10, 12,  9,  5,  3,  6, 14, 11,  5,  0,  0, 14, 12,  9,  7,  2,
         7,  2, 11,  1,  4, 14,  1,  7,  9,  4, 12, 10, 14,  8,  2, 13,
         0, 15,  6, 12, 10,  9, 13,  0, 15,  3,  3,  5,  5,  6,  8, 11,
    },
};

// Left shifts of C and D before each round.
constexpr unsigned char key_shifts[rounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// clang-format on

static_assert(sizeof initial_permutation == block_bits && sizeof final_permutation == block_bits,
              "IP and its inverse cover the block");
static_assert(sizeof expansion == round_key_bits && sizeof permutation == half_bits, "E and P sizes");
static_assert(sizeof permuted_choice_1 == key_bits && sizeof permuted_choice_2 == round_key_bits,
              "PC-1 and PC-2 sizes");
static_assert(sizeof s_boxes == 8 * 64, "eight S-boxes of 64 entries");

// The cipher works on 32-bit halves whose entry 0 is the top bit. E is done
// by two rotations: in rotr(R, 3) the inputs of S-boxes 1, 3, 5, 7 lie in
// bits 24-29, 16-21, 8-13 and 0-5; in rotl(R, 1) those of S-boxes 2, 4, 6, 8.
// A round key is held in the same two-word layout, so the expanded half,
// XORed with it, gives every S-box input as one masked byte.

// E group s takes entries 4s - 1 to 4s + 4 of the half, wrapping round: the
// shape the rotations rely on.
constexpr bool expansion_is_rotations()
{
    for (int i = 0; i < round_key_bits; i++) {
        if (expansion[i] != (4 * (i / 6) - 1 + i % 6 + half_bits) % half_bits)
            return false;
    }
    return true;
}
static_assert(expansion_is_rotations(), "E as two rotations of the half");

// Word (0 or 1) and bit of round key entry i in the two-word layout.
constexpr int round_key_word(int i)
{
    return (i / 6) % 2;
}
constexpr int round_key_bit(int i)
{
    return 24 - 8 * (i / 12) + 5 - i % 6;
}

// Each S-box with P applied to its output: entry b of table s is the
// 32-bit half that S-box s contributes for input b.
struct SpTables {
    uint32_t box[8][64];
};

constexpr SpTables make_sp_tables()
{
    SpTables t = {};
    for (int s = 0; s < 8; s++) {
        for (int b = 0; b < 64; b++) {
            uint32_t word = 0;
            for (int i = 0; i < half_bits; i++) {
                // P names an entry of the 32 S-box output bits, four per box.
                int source = permutation[i];
                if (source / 4 == s && ((s_boxes[s][b] >> (3 - source % 4)) & 1))
                    word |= 1u << (31 - i);
            }
            t.box[s][b] = word;
        }
    }
    return t;
}

// A bit permutation taken four source bits at a time: part[q][v] is the
// output for the value v in the q-th nibble of the source (from the top),
// all other bits 0, so the whole permutation is the OR of one entry per
// nibble.
template <int nibbles>
struct NibbleTable {
    uint64_t part[nibbles][16];
};

// The table of output[i] = source entry table[i] (less offset), for i below
// count, with output entry i at bit out_bits - 1 - i, over a source of
// nibbles * 4 entries; table entries outside the source give nothing.
template <int nibbles>
constexpr NibbleTable<nibbles> make_nibble_table(const unsigned char *table, int count, int out_bits, int offset)
{
    NibbleTable<nibbles> t = {};
    for (int q = 0; q < nibbles; q++) {
        for (int v = 0; v < 16; v++) {
            uint64_t word = 0;
            for (int i = 0; i < count; i++) {
                int source = table[i] - offset;
                if (source >= 4 * q && source < 4 * q + 4 && ((v >> (3 - (source - 4 * q))) & 1))
                    word |= uint64_t(1) << (out_bits - 1 - i);
            }
            t.part[q][v] = word;
        }
    }
    return t;
}

// PC-2 from one rotated 28-bit half (C or D) into a round key, taken seven
// source bits at a time: part[q][v] is the round key's share for the value v
// in the q-th seven bits of the half (from the top), the first word in the
// top 32 bits and the second in the low 32.
struct ChoiceTable {
    uint64_t part[4][128];
};

constexpr ChoiceTable make_choice_2_table(int first, int offset)
{
    ChoiceTable t = {};
    for (int q = 0; q < 4; q++) {
        for (int v = 0; v < 128; v++) {
            uint64_t word = 0;
            for (int i = first; i < first + round_key_bits / 2; i++) {
                int source = permuted_choice_2[i] - offset;
                if (source >= 7 * q && source < 7 * q + 7 && ((v >> (6 - (source - 7 * q))) & 1))
                    word |= uint64_t(1) << (round_key_bit(i) + (round_key_word(i) == 0 ? 32 : 0));
            }
            t.part[q][v] = word;
        }
    }
    return t;
}

// PC-2 takes its first 24 entries from C and the rest from D.
constexpr bool choice_2_splits_at_c()
{
    for (int i = 0; i < round_key_bits; i++) {
        if ((i < round_key_bits / 2) != (permuted_choice_2[i] < key_bits / 2))
            return false;
    }
    return true;
}
static_assert(choice_2_splits_at_c(), "PC-2: the first half from C, the second from D");

constexpr SpTables sp = make_sp_tables();
constexpr NibbleTable<16> ip_table = make_nibble_table<16>(initial_permutation, block_bits, block_bits, 0);
constexpr NibbleTable<16> fp_table = make_nibble_table<16>(final_permutation, block_bits, block_bits, 0);
constexpr NibbleTable<16> choice_1_table = make_nibble_table<16>(permuted_choice_1, key_bits, key_bits, 0);
constexpr ChoiceTable choice_2_c_table = make_choice_2_table(0, 0);
constexpr ChoiceTable choice_2_d_table = make_choice_2_table(round_key_bits / 2, key_bits / 2);

// The round keys in the two-word layout.
uint32_t key_schedule[rounds][2];
// The salt as swap masks over the two expanded words: a set bit exchanges
// that bit with the one 16 places higher, which is E's entry 6i + j
// exchanged with entry 6i + j + 24.
uint32_t salt_masks[2];
char crypt_result[traditional_crypt_size];

template <int nibbles>
uint64_t permute_by_nibbles(const NibbleTable<nibbles> &table, uint64_t value)
{
    uint64_t result = 0;
    for (int q = 0; q < nibbles; q++)
        result |= table.part[q][(value >> (4 * (nibbles - 1 - q))) & 15];
    return result;
}

// PC-2 of one rotated half.
inline uint64_t choose_2(const ChoiceTable &table, uint32_t half)
{
    return table.part[0][(half >> 21) & 127] | table.part[1][(half >> 14) & 127] | table.part[2][(half >> 7) & 127] |
           table.part[3][half & 127];
}

inline uint32_t rotate_right(uint32_t value, int count)
{
    return (value >> count) | (value << (32 - count));
}

// The DES cipher function of half r under one round key.
inline uint32_t cipher_function(uint32_t r, const uint32_t *round_key, uint32_t mask_a, uint32_t mask_b)
{
    uint32_t a = rotate_right(r, 3);
    uint32_t b = rotate_right(r, 31);
    uint32_t t = (a ^ (a >> 16)) & mask_a;
    a ^= t ^ (t << 16);
    t = (b ^ (b >> 16)) & mask_b;
    b ^= t ^ (t << 16);
    a ^= round_key[0];
    b ^= round_key[1];
    return sp.box[0][(a >> 24) & 63] ^ sp.box[2][(a >> 16) & 63] ^ sp.box[4][(a >> 8) & 63] ^ sp.box[6][a & 63] ^
           sp.box[1][(b >> 24) & 63] ^ sp.box[3][(b >> 16) & 63] ^ sp.box[5][(b >> 8) & 63] ^ sp.box[7][b & 63];
}

// The 16 rounds over the halves after IP. The halves are never exchanged:
// the rearranged final permutation makes up for it.
inline void des_rounds(uint32_t &left, uint32_t &right)
{
    const uint32_t mask_a = salt_masks[0], mask_b = salt_masks[1];
#pragma GCC unroll 8
    for (int n = 0; n < rounds; n += 2) {
        left ^= cipher_function(right, key_schedule[n], mask_a, mask_b);
        right ^= cipher_function(left, key_schedule[n + 1], mask_a, mask_b);
    }
}

// The salt value of one character: its position in the crypt alphabet
// ("./0-9A-Za-z") for the alphabet's characters. Other bytes, read as
// signed, fall where the same arithmetic puts them; only the low six bits
// of the result are used.
int salt_value(char character)
{
    int c = static_cast<signed char>(character);
    if (c > 'Z')
        c -= 6;
    if (c > '9')
        c -= 7;
    return c - '.';
}

// The crypt alphabet character of a value from 0 to 63.
char alphabet_character(int value)
{
    int c = '.' + value;
    if (c > '9')
        c += 7;
    if (c > 'Z')
        c += 6;
    return static_cast<char>(c);
}

// The swap mask of one salt value: bit j (lowest first) exchanges entry j of
// S-box input i with the same entry of S-box input i + 4, which sit in bits
// 29 - j and 13 - j of their word.
uint32_t salt_mask(unsigned value)
{
    uint32_t mask = 0;
    for (int j = 0; j < 6; j++) {
        if (value & (1u << j))
            mask |= 1u << (13 - j);
    }
    return mask;
}

} // namespace

void des_set_key(uint64_t key)
{
    salt_masks[0] = salt_masks[1] = 0;
    uint64_t halves = permute_by_nibbles(choice_1_table, key);
    const int half = key_bits / 2;
    const uint32_t half_mask = (1u << half) - 1;
    uint32_t c = static_cast<uint32_t>(halves >> half) & half_mask;
    uint32_t d = static_cast<uint32_t>(halves) & half_mask;
    for (int r = 0; r < rounds; r++) {
        int shift = key_shifts[r];
        c = ((c << shift) | (c >> (half - shift))) & half_mask;
        d = ((d << shift) | (d >> (half - shift))) & half_mask;
        uint64_t round_key = choose_2(choice_2_c_table, c) | choose_2(choice_2_d_table, d);
        key_schedule[r][0] = static_cast<uint32_t>(round_key >> 32);
        key_schedule[r][1] = static_cast<uint32_t>(round_key);
    }
}

uint64_t des_encrypt(uint64_t block)
{
    uint64_t halves = permute_by_nibbles(ip_table, block);
    uint32_t left = static_cast<uint32_t>(halves >> 32);
    uint32_t right = static_cast<uint32_t>(halves);
    des_rounds(left, right);
    return permute_by_nibbles(fp_table, (uint64_t(left) << 32) | right);
}

const char *traditional_crypt(const char *password, const char *salt)
{
    // The empty salt would leave nothing to read at its second position.
    if (salt[0] == '\0')
        salt = "..";

    // Key byte k is character k shifted left by one: its seven low bits, the
    // parity bit 0.
    uint64_t key = 0;
    for (int k = 0; k < 8 && password[k] != '\0'; k++) {
        uint64_t c = static_cast<unsigned char>(password[k]) & 0x7f;
        key |= c << (57 - 8 * k);
    }
    des_set_key(key);
    wipe_secret(&key, sizeof key);

    // A one-character salt reads its terminator at position 1.
    for (int i = 0; i < salt_characters; i++) {
        crypt_result[i] = salt[i];
        // Two's complement: a negative value contributes its low six bits.
        salt_masks[i] = salt_mask(static_cast<unsigned>(salt_value(salt[i])) & 63u);
    }

    // IP of the all-zero block is zero. Between two encryptions the final
    // permutation and the next initial one cancel but for the exchange of
    // the halves.
    uint32_t left = 0, right = 0;
    for (int n = 0; n < encryptions; n++) {
        des_rounds(left, right);
        if (n + 1 < encryptions) {
            uint32_t kept = left;
            left = right;
            right = kept;
        }
    }
    uint64_t output = permute_by_nibbles(fp_table, (uint64_t(left) << 32) | right);

    // Eleven groups of six bits; the last takes the final four bits and two
    // zero bits.
    for (int k = 0; k < hash_characters; k++) {
        int value = k + 1 < hash_characters ? static_cast<int>((output >> (58 - 6 * k)) & 63)
                                            : static_cast<int>((output << 2) & 63);
        crypt_result[salt_characters + k] = alphabet_character(value);
    }
    // The round keys give back the first eight password characters; none of
    // them outlives the call.
    wipe_secret(key_schedule, sizeof key_schedule);
    crypt_result[salt_characters + hash_characters] = '\0';
    if (crypt_result[1] == '\0')
        crypt_result[1] = crypt_result[0];
    return crypt_result;
}

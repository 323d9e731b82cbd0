// Traditional DES crypt. The tables are those of FIPS 46, held as zero-based
// bit indexes; the final permutation and the S-boxes are kept in the
// rearranged forms described beside them.
#include "plugins/passfold/traditional_crypt.h"

#include <cstring>

namespace {

const int block_bits = 64;
const int half_bits = 32;
const int key_bits = 56;
const int round_key_bits = 48;
const int rounds = 16;
const int salt_characters = 2;
const int hash_characters = 11;
const int encryptions = 25;
// 64 cipher bits and two entries that stay 0, for the last output group.
const int working_bits = hash_characters * 6;

static_assert(working_bits == block_bits + 2, "11 groups of six bits cover the block and two zero bits");
static_assert(TRADITIONAL_CRYPT_SIZE == salt_characters + hash_characters + 1,
              "result: salt, hash characters and terminator");
static_assert(8 * 8 <= block_bits, "eight password characters fill the key block");

// IP.
const unsigned char initial_permutation[64] = {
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
const unsigned char final_permutation[64] = {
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
const unsigned char expansion[48] = {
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
const unsigned char permutation[32] = {
    15,  6, 19, 20, 28, 11, 27, 16,
     0, 14, 22, 25,  4, 17, 30,  9,
     1,  7, 23, 13, 31, 26,  2,  8,
    18, 12, 29,  5, 21, 10,  3, 24,
};

// PC-1: C is entries 0 to 27, D entries 28 to 55.
const unsigned char permuted_choice_1[56] = {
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
const unsigned char permuted_choice_2[48] = {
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
const unsigned char s_boxes[8][64] = {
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
const unsigned char key_shifts[rounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

static_assert(sizeof initial_permutation == block_bits && sizeof final_permutation == block_bits,
              "IP and its inverse cover the block");
static_assert(sizeof expansion == round_key_bits && sizeof permutation == half_bits, "E and P sizes");
static_assert(sizeof permuted_choice_1 == key_bits && sizeof permuted_choice_2 == round_key_bits,
              "PC-1 and PC-2 sizes");
static_assert(sizeof s_boxes == 8 * 64, "eight S-boxes of 64 entries");

unsigned char key_schedule[rounds][round_key_bits];
// The working copy of E; the salt exchanges some of its entries.
unsigned char expansion_table[round_key_bits];
char crypt_result[TRADITIONAL_CRYPT_SIZE];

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

// Clears bits that came from a password. The volatile writes are kept even
// where the bits are never read again.
void wipe_bits(unsigned char *bits, int count)
{
    volatile unsigned char *place = bits;
    for (int i = 0; i < count; i++)
        place[i] = 0;
}

} // namespace

void permute_bits(unsigned char *destination, const unsigned char *source, const unsigned char *table,
                  int count)
{
    for (int i = 0; i < count; i++)
        destination[i] = source[table[i]];
}

void des_set_key(const unsigned char *key)
{
    memcpy(expansion_table, expansion, sizeof expansion_table);
    unsigned char halves[key_bits];
    permute_bits(halves, key, permuted_choice_1, key_bits);
    const int half = key_bits / 2;
    int shift = 0;
    for (int r = 0; r < rounds; r++) {
        shift += key_shifts[r];
        for (int i = 0; i < round_key_bits; i++) {
            // PC-2 names an entry of C or D; rotation moves it shift places on.
            int index = permuted_choice_2[i];
            int base = index < half ? 0 : half;
            key_schedule[r][i] = halves[base + (index - base + shift) % half];
        }
    }
    wipe_bits(halves, key_bits);
}

void des_half_round(unsigned char *target, const unsigned char *source, const unsigned char *round_key)
{
    // The loops are unrolled: this is the innermost work of every crypt.
    unsigned char substituted[half_bits];
#pragma GCC unroll 8
    for (int s = 0; s < 8; s++) {
        const unsigned char *expand = expansion_table + 6 * s;
        const unsigned char *key = round_key + 6 * s;
        unsigned input = 0;
#pragma GCC unroll 6
        for (int n = 0; n < 6; n++)
            input = (input << 1) | (source[expand[n]] ^ key[n]);
        // Entries are 0 or 1, so the mask changes nothing; it bounds the lookup.
        unsigned output = s_boxes[s][input & 63];
#pragma GCC unroll 4
        for (int n = 0; n < 4; n++)
            substituted[4 * s + n] = (output >> (3 - n)) & 1;
    }
#pragma GCC unroll 32
    for (int i = 0; i < half_bits; i++)
        target[i] ^= substituted[permutation[i]];
}

void des_encrypt(unsigned char *block)
{
    unsigned char halves[block_bits];
    permute_bits(halves, block, initial_permutation, block_bits);
    unsigned char *left = halves;
    unsigned char *right = halves + half_bits;
    for (int n = 0; n < rounds / 2; n++) {
        des_half_round(left, right, key_schedule[2 * n]);
        des_half_round(right, left, key_schedule[2 * n + 1]);
    }
    permute_bits(block, halves, final_permutation, block_bits);
}

const char *traditional_crypt(const char *password, const char *salt)
{
    // The empty salt would leave nothing to read at its second position.
    if (salt[0] == '\0')
        salt = "..";

    unsigned char block[working_bits];
    memset(block, 0, sizeof block);
    for (int k = 0; k < 8 && password[k] != '\0'; k++) {
        unsigned char c = static_cast<unsigned char>(password[k]);
        for (int b = 0; b < 7; b++)
            block[8 * k + b] = (c >> (6 - b)) & 1;
    }
    des_set_key(block);

    memset(block, 0, sizeof block);
    // A one-character salt reads its terminator at position 1.
    for (int i = 0; i < salt_characters; i++) {
        crypt_result[i] = salt[i];
        // Two's complement: a negative value contributes its low six bits.
        unsigned value = static_cast<unsigned>(salt_value(salt[i])) & 63u;
        for (int j = 0; j < 6; j++) {
            if (value & (1u << j)) {
                unsigned char kept = expansion_table[6 * i + j];
                expansion_table[6 * i + j] = expansion_table[6 * i + j + 24];
                expansion_table[6 * i + j + 24] = kept;
            }
        }
    }

    for (int n = 0; n < encryptions; n++)
        des_encrypt(block);

    for (int k = 0; k < hash_characters; k++) {
        int value = 0;
        for (int b = 0; b < 6; b++)
            value = (value << 1) | block[6 * k + b];
        crypt_result[salt_characters + k] = alphabet_character(value);
    }
    // The round keys give back the first eight password characters; none of
    // them outlives the call.
    wipe_bits(&key_schedule[0][0], rounds * round_key_bits);
    crypt_result[salt_characters + hash_characters] = '\0';
    if (crypt_result[1] == '\0')
        crypt_result[1] = crypt_result[0];
    return crypt_result;
}

// The traditional DES-based Unix password hash in its 13-character form:
// DES keyed by the first eight password characters, a 12-bit salt that
// alters the expansion step, 25 encryptions of an all-zero block, and the
// result written as two salt characters and 11 hash characters.
//
// Not reentrant: the key schedule, the salted expansion table and the
// result buffer are process-wide, so calls must not overlap. The round keys,
// which would give the password back, are cleared before a call returns.
#ifndef PLUGINS_PASSFOLD_TRADITIONAL_CRYPT_H
#define PLUGINS_PASSFOLD_TRADITIONAL_CRYPT_H

// Size of the result: two salt characters, 11 hash characters, terminator.
#define TRADITIONAL_CRYPT_SIZE 14

// Returns the hash of password with salt in a static buffer that the next
// call overwrites; always 13 characters. Only the first eight password
// characters count, and of each only its seven low bits. Only the first two
// salt characters count (a whole stored hash may be passed); they are copied
// to the result unchanged, also when outside the crypt alphabet, whose rule
// for turning them into salt bits covers every byte. A one-character salt
// yields that character twice; the empty salt is taken as "..".
const char *traditional_crypt(const char *password, const char *salt);

// The DES steps underneath, over blocks that hold one bit per byte (0 or 1),
// entry 0 the most significant bit.

// destination[i] = source[table[i]] for i below count.
void permute_bits(unsigned char *destination, const unsigned char *source, const unsigned char *table,
                  int count);
// Restores the unsalted expansion table and fills the 16 round keys from a
// 64-entry key block (parity entries are ignored).
void des_set_key(const unsigned char *key);
// Encrypts a 64-entry block in place with the round keys and the current,
// possibly salted, expansion table.
void des_encrypt(unsigned char *block);
// XORs the DES cipher function of the 32-entry source half under the
// 48-entry round key into the 32-entry target half.
void des_half_round(unsigned char *target, const unsigned char *source, const unsigned char *round_key);

#endif

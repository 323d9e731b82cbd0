// The traditional DES-based Unix password hash in its 13-character form:
// DES keyed by the first eight password characters, a 12-bit salt that
// alters the expansion step, 25 encryptions of an all-zero block, and the
// result written as two salt characters and 11 hash characters.
//
// Not reentrant: the key schedule, the salt and the result buffer are
// process-wide, so calls must not overlap. The round keys, which would give
// the password back, are cleared before a call returns.
#ifndef PLUGINS_PASSFOLD_TRADITIONAL_CRYPT_H
#define PLUGINS_PASSFOLD_TRADITIONAL_CRYPT_H

#include <cstdint>

// Size of the result: two salt characters, 11 hash characters, terminator.
enum { traditional_crypt_size = 14 };

// Returns the hash of password with salt in a static buffer that the next
// call overwrites; always 13 characters. Only the first eight password
// characters count, and of each only its seven low bits. Only the first two
// salt characters count (a whole stored hash may be passed); they are copied
// to the result unchanged, also when outside the crypt alphabet, whose rule
// for turning them into salt bits covers every byte. A one-character salt
// yields that character twice; the empty salt is taken as "..".
const char *traditional_crypt(const char *password, const char *salt);

// The DES steps underneath, over 64-bit blocks whose most significant bit is
// bit 1 of the standard's numbering.

// Fills the 16 round keys from a 64-bit key (parity bits are ignored) and
// clears the salt, so that des_encrypt is plain DES.
void des_set_key(uint64_t key);
// Encrypts one block with the round keys and the current salt.
uint64_t des_encrypt(uint64_t block);

#endif

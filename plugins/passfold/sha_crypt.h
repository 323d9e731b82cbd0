// sha-crypt, the SHA-256 ("$5$") and SHA-512 ("$6$") password hashes: the
// tag, "rounds=N$" where the setting states a count (1000 to 999999999,
// digits without a leading zero; 5000 where none is stated), a salt of up
// to 16 characters, "$", and 43 or 86 characters of hash.
#ifndef PLUGINS_PASSFOLD_SHA_CRYPT_H
#define PLUGINS_PASSFOLD_SHA_CRYPT_H

#include <cstddef>

// Size of the longest result with its terminator: "$6$", "rounds=" and
// nine digits, "$", the salt, "$", 86 hash characters.
enum { sha_crypt_size = 3 + 7 + 9 + 1 + 16 + 1 + 86 + 1 };

// Writes the hash of password with setting ("$5$..." or "$6$..."; the salt
// ends at a "$", the setting's end or its 16th character, so a whole
// stored hash may be given) to result, size bytes. Returns 0, or -1 for a
// setting of another form, a stated count out of range or not in digits,
// a byte past the tag that is a blank, a control, not ASCII or one of
// "!*:;\" (bytes the system's crypt refuses in a setting), or a result
// that does not fit (result is then empty).
int sha_crypt(const char *password, const char *setting, char *result, size_t size);

#endif

// bcrypt, the Blowfish-based password hash: "$2a$", "$2b$" or "$2y$", a
// cost of two digits from 04 to 31 (2 to that power rounds of the key
// schedule), "$", 22 characters of salt (16 bytes), 31 of hash (23 bytes),
// both in bcrypt's own Base64 alphabet. Only the first 72 bytes of the
// password count. Not reentrant: the working state is process-wide, and
// cleared before a call returns.
#ifndef PLUGINS_PASSFOLD_BLOWFISH_CRYPT_H
#define PLUGINS_PASSFOLD_BLOWFISH_CRYPT_H

#include <cstddef>

// Size of the result with its terminator.
enum { blowfish_crypt_size = 61 };

// Writes the bcrypt hash of password with the setting (its first 29
// characters, so a whole stored hash may be given) to result, size bytes:
// the setting's tag and cost, the salt with its last character in the form
// its four unused bits zero give, and the hash. Returns 0, or -1 for a
// setting of another form, a cost out of range, a salt outside the
// alphabet or a byte the system's crypt refuses in a setting
// (crypt_base64.h), or a result that does not fit (result is then empty).
int blowfish_crypt(const char *password, const char *setting, char *result, size_t size);

#endif

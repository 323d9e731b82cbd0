// The MD5-based crypt of htpasswd's default form, "$apr1$": the tag, a
// salt of up to eight characters, "$", and 22 characters of hash. The
// same algorithm as the "$1$" form, with another tag.
#ifndef PLUGINS_PASSFOLD_MD5_CRYPT_H
#define PLUGINS_PASSFOLD_MD5_CRYPT_H

#include <cstddef>

// Size of the longest result with its terminator: tag, salt, "$", hash.
enum { md5_crypt_size = 6 + 8 + 1 + 22 + 1 };

// Writes the hash of password with setting (which starts with tag; its
// salt ends at a "$", the setting's end or its eighth character, so a
// whole stored hash may be given) to result, size bytes. Returns 0, or -1
// when the setting does not start with tag or the result does not fit
// (result is then empty).
int md5_crypt(const char *password, const char *setting, const char *tag, char *result, size_t size);

#endif

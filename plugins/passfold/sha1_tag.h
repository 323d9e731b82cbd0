// htpasswd's SHA-1 form: "{SHA}" and the standard Base64 (padded) of the
// password's SHA-1 digest, 28 characters. No salt.
#ifndef PLUGINS_PASSFOLD_SHA1_TAG_H
#define PLUGINS_PASSFOLD_SHA1_TAG_H

#include <cstddef>

// Size of the result with its terminator.
enum { sha1_tag_size = 5 + 28 + 1 };

// Writes the "{SHA}" hash of password to result, size bytes. Returns 0, or
// -1 when it does not fit (result is then empty).
int sha1_tag(const char *password, char *result, size_t size);

#endif

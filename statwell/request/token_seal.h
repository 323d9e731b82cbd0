// Sealing of credential tokens: AES-256-GCM under the installation's
// 32-byte key, a fresh 96-bit nonce per token; the token is the URL-safe
// Base64 of nonce, ciphertext and tag.
#ifndef STATWELL_TOKEN_SEAL_H
#define STATWELL_TOKEN_SEAL_H

#include <cstddef>

// The bytes that sealing adds to a text: the nonce before it, the tag after.
enum { token_nonce_size = 12, token_tag_size = 16 };

// Whether the key could be read (read once per run, from token_key_path()
// through key_read.h: never through a link, never a file that others may
// read or change). When it cannot, the message for the error page, naming
// the file and the remedy for the cause (how to make it when missing or
// not a file, whose it must be when it cannot be read or is open to
// others, its size when it is wrong), is in token_key_remedy(), and the
// short cause for the error log ("missing", "permission denied to user U",
// "a symbolic link", "holds N bytes, not 32") in token_key_cause().
// Neither holds key bytes.
int token_key_ready(void);
const char *token_key_remedy(void);
const char *token_key_cause(void);

// Seals the text into destination (size bytes). Returns 0, or -1 with the
// empty text when the key is missing or the result does not fit.
int seal_token(const char *text, char *destination, size_t size);

// Opens a sealed token into destination (size bytes), terminated. Returns
// 1 when it opens under the key, 0 for every other token (changed, cut,
// other key, not URL-safe Base64, holding a zero byte) or a missing key.
int open_token(const char *token, char *destination, size_t size);

#endif

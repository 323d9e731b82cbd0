// Base64 (RFC 4648): the standard form with padding (Basic credentials,
// htpasswd's {SHA} form), and the URL-safe form without padding that
// statwell's sealed tokens travel in.
#ifndef COMMON_BASE64_H
#define COMMON_BASE64_H

#include <cstddef>

// The standard encoding of text, padded, without line breaks, in a static
// 8192-byte buffer that the next call overwrites; null for null. Input past
// 6141 bytes is not encoded.
const char *to_base64(const char *text);

// Standard encoding of count bytes, padded, into destination (size bytes).
// Returns 1, or 0 and the empty text when it does not fit.
int base64_encode(const unsigned char *bytes, size_t count, char *destination, size_t size);

// URL-safe encoding (- and _ for + and /) of count bytes, no padding, into
// destination (size bytes). Returns 1, or 0 and the empty text when it does
// not fit.
int base64url_encode(const unsigned char *bytes, size_t count, char *destination, size_t size);

// Strict URL-safe decoding: only the 64 characters, no padding, no spare
// bits. Stores at most capacity bytes and their count. Returns 1, or 0 for
// any text that is not exactly such an encoding or does not fit.
int base64url_decode(const char *text, unsigned char *bytes, size_t capacity, size_t *count);

// Strict standard decoding: the 64 characters of the standard alphabet in
// groups of four, a short last group padded with '=' to four, no spare
// bits, nothing else (no blank or line break). Stores at most capacity bytes
// and their count. Returns 1, or 0 for any text that is not exactly such an
// encoding or does not fit.
int base64_decode(const char *text, unsigned char *bytes, size_t capacity, size_t *count);

#endif

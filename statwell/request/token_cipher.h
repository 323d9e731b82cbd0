// The cryptography under sealed tokens: AES-256-GCM with a 96-bit nonce and
// a 128-bit tag. One back end per platform (Nettle, CNG); for the same key,
// nonce and text they give the same bytes, so a token made by one opens
// with the other.
#ifndef STATWELL_TOKEN_CIPHER_H
#define STATWELL_TOKEN_CIPHER_H

#include <cstddef>

enum { cipher_key_size = 32, cipher_nonce_size = 12, cipher_tag_size = 16 };

// Encrypts length bytes of plain under key and nonce into sealed (length
// bytes) and writes the 16-byte tag. Returns 0, or -1 when it fails.
int cipher_seal(const unsigned char *key, const unsigned char *nonce, const unsigned char *plain, size_t length,
                unsigned char *sealed, unsigned char *tag);

// Null when the cipher can be used; else why not, for the error page and
// the error log ("libnettle.so.8 cannot be used: ..."). Settled at the
// first call, once per run; a page without a token never asks.
const char *cipher_problem(void);

// Decrypts length bytes of sealed into plain (length bytes). Returns 1 when
// the tag proves them unchanged under key and nonce; 0 otherwise, and then
// plain holds nothing of use (the caller wipes it).
int cipher_open(const unsigned char *key, const unsigned char *nonce, const unsigned char *sealed, size_t length,
                const unsigned char *tag, unsigned char *plain);

#endif

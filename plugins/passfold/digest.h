// Message digests for the password forms: MD5 (RFC 1321), SHA-1, SHA-256
// and SHA-512 (FIPS 180-4), in plain code that every platform runs alike.
// A form makes thousands of short digests per check, one after the other,
// so a digest lives in the caller's record, is added to piece by piece and
// finished, and then starts again empty.
#ifndef PLUGINS_PASSFOLD_DIGEST_H
#define PLUGINS_PASSFOLD_DIGEST_H

#include <cstddef>
#include <cstdint>

enum DigestKind { digest_md5, digest_sha1, digest_sha256, digest_sha512 };

// Bytes of the largest result (SHA-512's) and of the largest block.
enum { digest_largest_size = 64, digest_block_limit = 128 };

// A digest being made: the chaining state (32-bit words for MD5, SHA-1 and
// SHA-256, 64-bit for SHA-512), the bytes not yet in a whole block, and
// the count of bytes added.
struct Digest {
    DigestKind kind;
    uint32_t words[8];
    uint64_t long_words[8];
    unsigned char block[digest_block_limit];
    size_t held;
    uint64_t length;
};

// Bytes of the result of kind: 16, 20, 32 or 64.
size_t digest_size(DigestKind kind);

// Starts an empty digest of kind.
void digest_start(Digest *digest, DigestKind kind);

// Adds count bytes to the digest.
void digest_add(Digest *digest, const void *bytes, size_t count);

// Writes the digest of what was added since the start or the last finish
// to result (digest_size bytes) and starts the next one, empty.
void digest_finish(Digest *digest, unsigned char *result);

// Clears the digest's record, which holds what was added.
void digest_clear(Digest *digest);

#endif

// Message digests for the password forms: MD5, SHA-1, SHA-256 and SHA-512,
// one back end per platform (OpenSSL's libcrypto, Windows' CNG). A Digest
// is opened once for a check and then used for as many digests as the form
// takes, each added piece by piece and finished.
#ifndef PLUGINS_PASSFOLD_DIGEST_H
#define PLUGINS_PASSFOLD_DIGEST_H

#include <cstddef>

enum DigestKind { digest_md5, digest_sha1, digest_sha256, digest_sha512 };

// Bytes of the largest result, SHA-512's.
enum { digest_largest_size = 64 };

// Bytes of the result of kind: 16, 20, 32 or 64.
size_t digest_size(DigestKind kind);

// An open digest: the back end's handles of the algorithm and of the digest
// being made, whether the back end makes the latter anew for each digest,
// and whether a step failed since the open or the last finish.
struct Digest {
    DigestKind kind;
    void *algorithm;
    void *context;
    int renew;
    int failed;
};

// Opens a digest of kind, empty. Returns 0, or -1 when the platform gives
// none (nothing is then left open, and digest_close is still allowed).
int digest_open(Digest *digest, DigestKind kind);

// Adds count bytes to the digest being made.
void digest_add(Digest *digest, const void *bytes, size_t count);

// Writes the digest of what was added since the open or the last finish to
// result (digest_size bytes) and starts the next one empty. Returns 0, or
// -1 when a step failed since then (result is then all zero).
int digest_finish(Digest *digest, unsigned char *result);

// Releases what digest_open made; the state is cleared by the back end.
void digest_close(Digest *digest);

#endif

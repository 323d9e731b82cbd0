// OpenSSL's traditional crypt, for the benchmark's comparison only.
#ifndef BENCH_OPENSSL_FCRYPT_H
#define BENCH_OPENSSL_FCRYPT_H

#include <cstddef>

// The 13-character hash of password with salt, written into result
// (at least 14 bytes); returns result.
char *openssl_fcrypt(const char *password, const char *salt, char *result, size_t size);

#endif

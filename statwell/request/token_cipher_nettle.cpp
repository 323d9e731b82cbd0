// Token cipher on Nettle's gcm_aes256, the library loaded by its shared
// object name when a token first needs it; the nonces come from
// random_bytes.
#include "statwell/request/token_cipher.h"

#include <dlfcn.h>
#include <nettle/gcm.h>
#include <nettle/memops.h>

#include <cstdio>
#include <cstring>

#include "common/wipe_secret.h"

#ifndef STATWELL_LIBNETTLE
#define STATWELL_LIBNETTLE "libnettle.so.8"
#endif

static_assert(GCM_DIGEST_SIZE == cipher_tag_size && GCM_IV_SIZE == cipher_nonce_size,
              "the token's tag and nonce are GCM's own sizes");

namespace {

// The library's calls that tokens need, looked up when the first token is
// sealed or opened: a page without a token, the login form above all,
// never loads the library. The types are those of the library's own
// declarations (its header names each call nettle_NAME).
struct NettleCalls {
    decltype(&gcm_aes256_set_key) set_key;
    decltype(&gcm_aes256_set_iv) set_iv;
    decltype(&gcm_aes256_encrypt) encrypt;
    decltype(&gcm_aes256_decrypt) decrypt;
    decltype(&gcm_aes256_digest) digest;
    decltype(&memeql_sec) equal_in_constant_time;
};

NettleCalls nettle;

// Why the library cannot be used, once cipher_start found it so.
char problem[512];

// Looks up one call into *call. Returns 1, or 0 when the library lacks it.
template <typename Call>
int look_up(void *library, const char *name, Call *call)
{
    void *address = dlsym(library, name);
    memcpy(call, &address, sizeof *call);  // a data pointer to a function's, as dlsym's users must
    return address != nullptr;
}

// Loads the library and its calls once per run. Returns 1, or 0 with the
// reason in problem when the library cannot be used.
int cipher_start(void)
{
    static int state = 0;  // 0: not tried, 1: ready, -1: failed
    if (state != 0)
        return state == 1;
    state = -1;
    void *library = dlopen(STATWELL_LIBNETTLE, RTLD_NOW | RTLD_LOCAL);
    int found = library != nullptr && look_up(library, "nettle_gcm_aes256_set_key", &nettle.set_key) &&
                look_up(library, "nettle_gcm_aes256_set_iv", &nettle.set_iv) &&
                look_up(library, "nettle_gcm_aes256_encrypt", &nettle.encrypt) &&
                look_up(library, "nettle_gcm_aes256_decrypt", &nettle.decrypt) &&
                look_up(library, "nettle_gcm_aes256_digest", &nettle.digest) &&
                look_up(library, "nettle_memeql_sec", &nettle.equal_in_constant_time);
    if (!found) {
        const char *why = dlerror();
        snprintf(problem, sizeof problem, "%s cannot be used: %s", STATWELL_LIBNETTLE, why ? why : "a call is missing");
        return 0;
    }
    state = 1;
    return 1;
}

// Sets up context for key and nonce.
void start_gcm(gcm_aes256_ctx *context, const unsigned char *key, const unsigned char *nonce)
{
    nettle.set_key(context, key);
    nettle.set_iv(context, cipher_nonce_size, nonce);
}

}  // namespace

const char *cipher_problem(void)
{
    return cipher_start() ? nullptr : problem;
}

int cipher_seal(const unsigned char *key, const unsigned char *nonce, const unsigned char *plain, size_t length,
                unsigned char *sealed, unsigned char *tag)
{
    if (!cipher_start())
        return -1;
    gcm_aes256_ctx context;
    start_gcm(&context, key, nonce);
    nettle.encrypt(&context, length, sealed, plain);
    nettle.digest(&context, cipher_tag_size, tag);
    wipe_secret(&context, sizeof context);  // it holds the expanded key
    return 0;
}

int cipher_open(const unsigned char *key, const unsigned char *nonce, const unsigned char *sealed, size_t length,
                const unsigned char *tag, unsigned char *plain)
{
    if (!cipher_start())
        return 0;
    gcm_aes256_ctx context;
    start_gcm(&context, key, nonce);
    nettle.decrypt(&context, length, plain, sealed);
    unsigned char computed[cipher_tag_size];
    nettle.digest(&context, cipher_tag_size, computed);
    wipe_secret(&context, sizeof context);
    // Compared in constant time: how far a forged tag matches must not show
    // in how long it takes to refuse it.
    return nettle.equal_in_constant_time(computed, tag, cipher_tag_size) != 0;
}

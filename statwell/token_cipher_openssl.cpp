// Token cipher on OpenSSL's EVP interface, the library loaded when a
// token first needs it; the nonces come from random_bytes.
#include "statwell/token_cipher.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "statwell/error_log.h"

#ifndef STATWELL_LIBCRYPTO
#define STATWELL_LIBCRYPTO "libcrypto.so.3"
#endif

namespace {

// The library's calls that tokens need, looked up when the first token is
// sealed or opened: a page without a token, the login form above all,
// never loads the library, whose loading alone costs more than the rest
// of such a page. The types are those of the library's own declarations.
struct CryptoCalls {
    decltype(&OPENSSL_init_crypto) init_crypto;
    decltype(&EVP_CIPHER_CTX_new) context_new;
    decltype(&EVP_CIPHER_CTX_free) context_free;
    decltype(&EVP_CIPHER_CTX_ctrl) context_ctrl;
    decltype(&EVP_aes_256_gcm) aes_256_gcm;
    decltype(&EVP_EncryptInit_ex) encrypt_init;
    decltype(&EVP_EncryptUpdate) encrypt_update;
    decltype(&EVP_EncryptFinal_ex) encrypt_final;
    decltype(&EVP_DecryptInit_ex) decrypt_init;
    decltype(&EVP_DecryptUpdate) decrypt_update;
    decltype(&EVP_DecryptFinal_ex) decrypt_final;
};

CryptoCalls crypto;

// Looks up one call into *call. Returns 1, or 0 when the library lacks it.
template <typename Call>
int look_up(void *library, const char *name, Call *call)
{
    void *address = dlsym(library, name);
    memcpy(call, &address, sizeof *call);  // a data pointer to a function's, as dlsym's users must
    return address != nullptr;
}

// Loads the library and its calls once per run, and starts it without its
// clean-up at exit: a run ends right after its page, and freeing the
// library's tables then would cost a tenth of the run. Every context that
// held a key is freed (and cleansed) by the call that made it. Returns 1,
// or 0 with a line in the error log when the library cannot be used.
int cipher_start(void)
{
    static int state = 0;  // 0: not tried, 1: ready, -1: failed
    if (state != 0)
        return state == 1;
    state = -1;
    void *library = dlopen(STATWELL_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
    int found = library != nullptr && look_up(library, "OPENSSL_init_crypto", &crypto.init_crypto) &&
                look_up(library, "EVP_CIPHER_CTX_new", &crypto.context_new) &&
                look_up(library, "EVP_CIPHER_CTX_free", &crypto.context_free) &&
                look_up(library, "EVP_CIPHER_CTX_ctrl", &crypto.context_ctrl) &&
                look_up(library, "EVP_aes_256_gcm", &crypto.aes_256_gcm) &&
                look_up(library, "EVP_EncryptInit_ex", &crypto.encrypt_init) &&
                look_up(library, "EVP_EncryptUpdate", &crypto.encrypt_update) &&
                look_up(library, "EVP_EncryptFinal_ex", &crypto.encrypt_final) &&
                look_up(library, "EVP_DecryptInit_ex", &crypto.decrypt_init) &&
                look_up(library, "EVP_DecryptUpdate", &crypto.decrypt_update) &&
                look_up(library, "EVP_DecryptFinal_ex", &crypto.decrypt_final);
    if (!found) {
        char what[512];
        const char *why = dlerror();
        snprintf(what, sizeof what, "%s cannot be used: %s", STATWELL_LIBCRYPTO, why ? why : "a call is missing");
        log_event(nullptr, what);
        return 0;
    }
    crypto.init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    state = 1;
    return 1;
}

}  // namespace

int cipher_seal(const unsigned char *key, const unsigned char *nonce, const unsigned char *plain, size_t length,
                unsigned char *sealed, unsigned char *tag)
{
    if (!cipher_start())
        return 0;
    EVP_CIPHER_CTX *context = crypto.context_new();
    int out_length = 0;
    int final_length = 0;
    int ok = context && crypto.encrypt_init(context, crypto.aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
             crypto.context_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, cipher_nonce_size, nullptr) == 1 &&
             crypto.encrypt_init(context, nullptr, nullptr, key, nonce) == 1 &&
             crypto.encrypt_update(context, sealed, &out_length, plain, static_cast<int>(length)) == 1 &&
             crypto.encrypt_final(context, sealed + out_length, &final_length) == 1 &&
             crypto.context_ctrl(context, EVP_CTRL_GCM_GET_TAG, cipher_tag_size, tag) == 1;
    crypto.context_free(context);
    return ok;
}

int cipher_open(const unsigned char *key, const unsigned char *nonce, const unsigned char *sealed, size_t length,
                const unsigned char *tag, unsigned char *plain)
{
    if (!cipher_start())
        return 0;
    EVP_CIPHER_CTX *context = crypto.context_new();
    int out_length = 0;
    int final_length = 0;
    // The tag is only read, but this control call takes a plain pointer.
    unsigned char expected_tag[cipher_tag_size];
    for (int i = 0; i < cipher_tag_size; i++)
        expected_tag[i] = tag[i];
    int ok = context && crypto.decrypt_init(context, crypto.aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
             crypto.context_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, cipher_nonce_size, nullptr) == 1 &&
             crypto.decrypt_init(context, nullptr, nullptr, key, nonce) == 1 &&
             crypto.decrypt_update(context, plain, &out_length, sealed, static_cast<int>(length)) == 1 &&
             crypto.context_ctrl(context, EVP_CTRL_GCM_SET_TAG, cipher_tag_size, expected_tag) == 1 &&
             crypto.decrypt_final(context, plain + out_length, &final_length) == 1;
    crypto.context_free(context);
    return ok;
}

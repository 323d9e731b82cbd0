#include "statwell/token_seal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/describe_errno.h"
#include "statwell/base64.h"

#ifndef STATWELL_DEFAULT_KEY_FILE
#define STATWELL_DEFAULT_KEY_FILE "/etc/statwell/token.key"
#endif

enum { key_size = 32, nonce_size = token_nonce_size, tag_size = token_tag_size, max_sealed_bytes = 2048 };

static unsigned char token_key[key_size];
static int key_state = 0;  // 0 not read yet, 1 ready, -1 unreadable
static char key_problem[1024];

const char *token_key_path(void)
{
    const char *path = getenv("STATWELL_KEY_FILE");
    return (path && path[0] != '\0') ? path : STATWELL_DEFAULT_KEY_FILE;
}

// Notes why the key cannot be used, with the way to make one.
static void note_key_problem(const char *path, const char *why)
{
    snprintf(key_problem, sizeof key_problem,
             "The token key file %s cannot be used: %s.\n"
             "Make one with: head -c 32 /dev/urandom > %s\n"
             "and make it readable by the web server's user only.\n",
             path, why, path);
}

// Reads the key file once: it must hold exactly 32 bytes.
static void read_key(void)
{
    if (key_state != 0)
        return;
    key_state = -1;
    const char *path = token_key_path();
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        note_key_problem(path, describe_errno());
        return;
    }
    unsigned char bytes[key_size + 1];
    size_t got = fread(bytes, 1, sizeof bytes, file);
    int failed = ferror(file);
    fclose(file);
    if (failed) {
        note_key_problem(path, "it cannot be read");
    } else if (got != key_size) {
        note_key_problem(path, "it must hold exactly 32 bytes");
    } else {
        memcpy(token_key, bytes, key_size);
        key_state = 1;
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
}

int token_key_ready(void)
{
    read_key();
    return key_state == 1;
}

const char *token_key_problem(void)
{
    read_key();
    return key_state == 1 ? "" : key_problem;
}

int seal_token(const char *text, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    size_t length = strlen(text);
    if (!token_key_ready() || length + nonce_size + tag_size > max_sealed_bytes)
        return 0;
    unsigned char sealed[max_sealed_bytes];
    if (RAND_bytes(sealed, nonce_size) != 1)
        return 0;
    int ok = 0;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int out_length = 0;
    int final_length = 0;
    if (context && EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, nonce_size, nullptr) == 1 &&
        EVP_EncryptInit_ex(context, nullptr, nullptr, token_key, sealed) == 1 &&
        EVP_EncryptUpdate(context, sealed + nonce_size, &out_length,
                          reinterpret_cast<const unsigned char *>(text), static_cast<int>(length)) == 1 &&
        EVP_EncryptFinal_ex(context, sealed + nonce_size + out_length, &final_length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tag_size, sealed + nonce_size + length) == 1)
        ok = base64url_encode(sealed, nonce_size + length + tag_size, destination, size);
    EVP_CIPHER_CTX_free(context);
    OPENSSL_cleanse(sealed, sizeof sealed);
    return ok;
}

int open_token(const char *token, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    if (!token_key_ready())
        return 0;
    unsigned char sealed[max_sealed_bytes];
    size_t count = 0;
    if (!base64url_decode(token, sealed, sizeof sealed, &count) || count < nonce_size + tag_size)
        return 0;
    size_t length = count - nonce_size - tag_size;
    if (length + 1 > size)
        return 0;
    unsigned char *plain = reinterpret_cast<unsigned char *>(destination);
    int ok = 0;
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int out_length = 0;
    int final_length = 0;
    if (context && EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, nonce_size, nullptr) == 1 &&
        EVP_DecryptInit_ex(context, nullptr, nullptr, token_key, sealed) == 1 &&
        EVP_DecryptUpdate(context, plain, &out_length, sealed + nonce_size, static_cast<int>(length)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tag_size, sealed + nonce_size + length) == 1 &&
        EVP_DecryptFinal_ex(context, plain + out_length, &final_length) == 1)
        ok = memchr(plain, '\0', length) == nullptr;
    EVP_CIPHER_CTX_free(context);
    OPENSSL_cleanse(sealed, sizeof sealed);
    if (ok) {
        destination[length] = '\0';
    } else {
        OPENSSL_cleanse(destination, length < size ? length : size);
        destination[0] = '\0';
    }
    return ok;
}

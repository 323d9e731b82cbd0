// Token cipher on OpenSSL's EVP interface.
#include "statwell/token_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

int cipher_random(unsigned char *bytes, size_t count)
{
    return RAND_bytes(bytes, static_cast<int>(count)) == 1;
}

int cipher_seal(const unsigned char *key, const unsigned char *nonce, const unsigned char *plain, size_t length,
                unsigned char *sealed, unsigned char *tag)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int out_length = 0;
    int final_length = 0;
    int ok = context && EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, cipher_nonce_size, nullptr) == 1 &&
             EVP_EncryptInit_ex(context, nullptr, nullptr, key, nonce) == 1 &&
             EVP_EncryptUpdate(context, sealed, &out_length, plain, static_cast<int>(length)) == 1 &&
             EVP_EncryptFinal_ex(context, sealed + out_length, &final_length) == 1 &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, cipher_tag_size, tag) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

int cipher_open(const unsigned char *key, const unsigned char *nonce, const unsigned char *sealed, size_t length,
                const unsigned char *tag, unsigned char *plain)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    int out_length = 0;
    int final_length = 0;
    // The tag is only read, but this control call takes a plain pointer.
    unsigned char expected_tag[cipher_tag_size];
    for (int i = 0; i < cipher_tag_size; i++)
        expected_tag[i] = tag[i];
    int ok = context && EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, cipher_nonce_size, nullptr) == 1 &&
             EVP_DecryptInit_ex(context, nullptr, nullptr, key, nonce) == 1 &&
             EVP_DecryptUpdate(context, plain, &out_length, sealed, static_cast<int>(length)) == 1 &&
             EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, cipher_tag_size, expected_tag) == 1 &&
             EVP_DecryptFinal_ex(context, plain + out_length, &final_length) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok;
}

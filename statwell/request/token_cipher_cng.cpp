// Token cipher on Windows' Cryptography API: Next Generation (bcrypt).
#include "statwell/request/token_cipher.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cstring>

#include "common/wipe_secret.h"

namespace {

// A CNG status that is not an error (NT_SUCCESS).
bool succeeded(NTSTATUS status)
{
    return status >= 0;
}

// A buffer of ours for a copy of a read-only input (key, nonce, tag): the
// CNG calls take plain pointers even for what they only read.
struct Block {
    unsigned char bytes[64];
};

// Opens AES in GCM mode with a key object for key. Returns 1 and the two
// handles, which close_aes releases; 0 with nothing open on failure.
int open_aes(const unsigned char *key, BCRYPT_ALG_HANDLE *algorithm, BCRYPT_KEY_HANDLE *key_handle)
{
    *algorithm = nullptr;
    *key_handle = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0)))
        return 0;
    wchar_t mode[] = BCRYPT_CHAIN_MODE_GCM;
    Block secret;
    memcpy(secret.bytes, key, cipher_key_size);
    int ok =
        succeeded(
            BCryptSetProperty(*algorithm, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode), sizeof mode, 0)) &&
        succeeded(BCryptGenerateSymmetricKey(*algorithm, key_handle, nullptr, 0, secret.bytes, cipher_key_size, 0));
    wipe_secret(secret.bytes, sizeof secret.bytes);
    if (!ok) {
        if (*key_handle != nullptr)
            BCryptDestroyKey(*key_handle);
        BCryptCloseAlgorithmProvider(*algorithm, 0);
        *algorithm = nullptr;
        *key_handle = nullptr;
    }
    return ok;
}

void close_aes(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE key_handle)
{
    BCryptDestroyKey(key_handle);
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

// Describes nonce and tag for an authenticated call; nonce_copy and tag
// must live as long as the description.
void describe_gcm(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO *info, unsigned char *nonce_copy, unsigned char *tag)
{
    BCRYPT_INIT_AUTH_MODE_INFO(*info);
    info->pbNonce = nonce_copy;
    info->cbNonce = cipher_nonce_size;
    info->pbTag = tag;
    info->cbTag = cipher_tag_size;
}

}  // namespace

// Opens the system's AES once per run to tell whether tokens can be used.
const char *cipher_problem(void)
{
    static int state = 0;  // 0: not tried, 1: usable, -1: not
    static char problem[128];
    if (state == 0) {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0);
        state = succeeded(status) ? 1 : -1;
        if (succeeded(status))
            BCryptCloseAlgorithmProvider(algorithm, 0);
        else
            snprintf(problem, sizeof problem, "the system's AES (CNG) cannot be opened: status 0x%08lX",
                     static_cast<unsigned long>(status));
    }
    return state == 1 ? nullptr : problem;
}

int cipher_seal(const unsigned char *key, const unsigned char *nonce, const unsigned char *plain, size_t length,
                unsigned char *sealed, unsigned char *tag)
{
    BCRYPT_ALG_HANDLE algorithm;
    BCRYPT_KEY_HANDLE key_handle;
    if (!open_aes(key, &algorithm, &key_handle))
        return -1;
    Block nonce_copy;
    memcpy(nonce_copy.bytes, nonce, cipher_nonce_size);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    describe_gcm(&info, nonce_copy.bytes, tag);
    // The plain text is only read; it is copied into sealed first and
    // encrypted in place, which CNG allows.
    if (length > 0)
        memmove(sealed, plain, length);
    ULONG written = 0;
    NTSTATUS status = BCryptEncrypt(key_handle, sealed, static_cast<ULONG>(length), &info, nullptr, 0, sealed,
                                    static_cast<ULONG>(length), &written, 0);
    close_aes(algorithm, key_handle);
    return succeeded(status) && written == length ? 0 : -1;
}

int cipher_open(const unsigned char *key, const unsigned char *nonce, const unsigned char *sealed, size_t length,
                const unsigned char *tag, unsigned char *plain)
{
    BCRYPT_ALG_HANDLE algorithm;
    BCRYPT_KEY_HANDLE key_handle;
    if (!open_aes(key, &algorithm, &key_handle))
        return 0;
    Block nonce_copy;
    Block tag_copy;
    memcpy(nonce_copy.bytes, nonce, cipher_nonce_size);
    memcpy(tag_copy.bytes, tag, cipher_tag_size);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    describe_gcm(&info, nonce_copy.bytes, tag_copy.bytes);
    if (length > 0)
        memmove(plain, sealed, length);
    ULONG written = 0;
    NTSTATUS status = BCryptDecrypt(key_handle, plain, static_cast<ULONG>(length), &info, nullptr, 0, plain,
                                    static_cast<ULONG>(length), &written, 0);
    close_aes(algorithm, key_handle);
    return succeeded(status) && written == length;
}

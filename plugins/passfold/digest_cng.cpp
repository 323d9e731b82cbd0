// Digests on Windows' Cryptography API: Next Generation (bcrypt.dll). The
// algorithm provider is opened per open, so nothing outlives a check. A
// reusable hash object (Windows 8 and later) serves every digest of a
// check; where the system has none, each digest gets a hash object of its
// own.
#include "plugins/passfold/digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <cstring>

namespace {

// A CNG status that is not an error (NT_SUCCESS).
bool succeeded(NTSTATUS status)
{
    return status >= 0;
}

const wchar_t *algorithm_name(DigestKind kind)
{
    switch (kind) {
    case digest_md5:
        return BCRYPT_MD5_ALGORITHM;
    case digest_sha1:
        return BCRYPT_SHA1_ALGORITHM;
    case digest_sha256:
        return BCRYPT_SHA256_ALGORITHM;
    case digest_sha512:
        break;
    }
    return BCRYPT_SHA512_ALGORITHM;
}

// A hash object of the digest's algorithm, the system's memory holding it;
// reusable when flags asks for it. Null when CNG refuses.
BCRYPT_HASH_HANDLE new_hash(const Digest *digest, ULONG flags)
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!succeeded(
            BCryptCreateHash(static_cast<BCRYPT_ALG_HANDLE>(digest->algorithm), &hash, nullptr, 0, nullptr, 0, flags)))
        return nullptr;
    return hash;
}

}  // namespace

int digest_open(Digest *digest, DigestKind kind)
{
    *digest = Digest{kind, nullptr, nullptr, 0, 0};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, algorithm_name(kind), nullptr, 0)))
        return -1;
    digest->algorithm = algorithm;
    digest->context = new_hash(digest, BCRYPT_HASH_REUSABLE_FLAG);
    if (digest->context == nullptr) {
        // Windows 7 knows no reusable hash objects.
        digest->renew = 1;
        digest->context = new_hash(digest, 0);
    }
    if (digest->context == nullptr) {
        digest_close(digest);
        return -1;
    }
    return 0;
}

void digest_add(Digest *digest, const void *bytes, size_t count)
{
    BCRYPT_HASH_HANDLE hash = static_cast<BCRYPT_HASH_HANDLE>(digest->context);
    // BCryptHashData takes a plain pointer though it only reads, and a
    // 32-bit count; a form's pieces are far smaller.
    if (hash == nullptr || count > 0xffffffffu ||
        !succeeded(BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void *>(bytes)), static_cast<ULONG>(count), 0)))
        digest->failed = 1;
}

int digest_finish(Digest *digest, unsigned char *result)
{
    ULONG size = static_cast<ULONG>(digest_size(digest->kind));
    BCRYPT_HASH_HANDLE hash = static_cast<BCRYPT_HASH_HANDLE>(digest->context);
    int failed = digest->failed || hash == nullptr || !succeeded(BCryptFinishHash(hash, result, size, 0));
    if (digest->renew && hash != nullptr) {
        BCryptDestroyHash(hash);
        digest->context = new_hash(digest, 0);
    }
    digest->failed = digest->context == nullptr;
    if (failed) {
        memset(result, 0, size);
        return -1;
    }
    return 0;
}

void digest_close(Digest *digest)
{
    // Destroying the hash object clears the memory that held it.
    if (digest->context != nullptr)
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(digest->context));
    if (digest->algorithm != nullptr)
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(digest->algorithm), 0);
    digest->context = nullptr;
    digest->algorithm = nullptr;
}

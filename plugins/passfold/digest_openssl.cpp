// Digests on OpenSSL's libcrypto (EVP). The algorithm is fetched once per
// open and its context reused for every digest of a check.
#include "plugins/passfold/digest.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

const char *algorithm_name(DigestKind kind)
{
    switch (kind) {
    case digest_md5:
        return "MD5";
    case digest_sha1:
        return "SHA1";
    case digest_sha256:
        return "SHA256";
    case digest_sha512:
        break;
    }
    return "SHA512";
}

}  // namespace

int digest_open(Digest *digest, DigestKind kind)
{
    EVP_MD *algorithm = EVP_MD_fetch(nullptr, algorithm_name(kind), nullptr);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    *digest = Digest{kind, algorithm, context, 0, 0};
    if (algorithm == nullptr || context == nullptr || EVP_DigestInit_ex(context, algorithm, nullptr) != 1) {
        digest_close(digest);
        return -1;
    }
    return 0;
}

void digest_add(Digest *digest, const void *bytes, size_t count)
{
    EVP_MD_CTX *context = static_cast<EVP_MD_CTX *>(digest->context);
    if (context == nullptr || EVP_DigestUpdate(context, bytes, count) != 1)
        digest->failed = 1;
}

int digest_finish(Digest *digest, unsigned char *result)
{
    EVP_MD_CTX *context = static_cast<EVP_MD_CTX *>(digest->context);
    int failed = digest->failed || context == nullptr || EVP_DigestFinal_ex(context, result, nullptr) != 1;
    // The next digest starts empty whatever became of this one.
    digest->failed = context == nullptr || EVP_DigestInit_ex2(context, nullptr, nullptr) != 1;
    if (failed) {
        memset(result, 0, digest_size(digest->kind));
        return -1;
    }
    return 0;
}

void digest_close(Digest *digest)
{
    // EVP_MD_CTX_free clears the context before it gives it back.
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(digest->context));
    EVP_MD_free(static_cast<EVP_MD *>(digest->algorithm));
    digest->context = nullptr;
    digest->algorithm = nullptr;
}

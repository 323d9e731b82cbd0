// What the four digests share: the blocks filled from the pieces added,
// and the padding (a one bit, zeros, the length in bits: little-endian in
// 64 bits for MD5, big-endian in 64 bits for SHA-1 and SHA-256 and in 128
// for SHA-512), then the state written out in the same byte order.
#include "plugins/passfold/digest.h"

#include <cstring>

#include "common/wipe_secret.h"
#include "plugins/passfold/digest_blocks.h"

namespace {

size_t block_size(DigestKind kind)
{
    return kind == digest_sha512 ? 128 : 64;
}

void run_block(Digest *digest, const unsigned char *block)
{
    switch (digest->kind) {
    case digest_md5:
        md5_block(digest->words, block);
        break;
    case digest_sha1:
        sha1_block(digest->words, block);
        break;
    case digest_sha256:
        sha256_block(digest->words, block);
        break;
    case digest_sha512:
        sha512_block(digest->long_words, block);
        break;
    }
}

void start_state(Digest *digest)
{
    switch (digest->kind) {
    case digest_md5:
        md5_initial(digest->words);
        break;
    case digest_sha1:
        sha1_initial(digest->words);
        break;
    case digest_sha256:
        sha256_initial(digest->words);
        break;
    case digest_sha512:
        sha512_initial(digest->long_words);
        break;
    }
    digest->held = 0;
    digest->length = 0;
}

// Writes the state as the result: count words, each of bytes bytes, most
// significant first unless little_endian.
template <typename Word>
void write_words(const Word *words, size_t count, int little_endian, unsigned char *result)
{
    const int bytes = sizeof(Word);
    for (size_t w = 0; w < count; w++) {
        for (int i = 0; i < bytes; i++) {
            int shift = little_endian ? 8 * i : 8 * (bytes - 1 - i);
            result[bytes * w + i] = static_cast<unsigned char>(words[w] >> shift);
        }
    }
}

}  // namespace

size_t digest_size(DigestKind kind)
{
    switch (kind) {
    case digest_md5:
        return 16;
    case digest_sha1:
        return 20;
    case digest_sha256:
        return 32;
    case digest_sha512:
        break;
    }
    return 64;
}

void digest_start(Digest *digest, DigestKind kind)
{
    digest->kind = kind;
    start_state(digest);
}

void digest_add(Digest *digest, const void *bytes, size_t count)
{
    const unsigned char *in = static_cast<const unsigned char *>(bytes);
    size_t size = block_size(digest->kind);
    digest->length += count;
    if (digest->held > 0) {
        size_t take = size - digest->held < count ? size - digest->held : count;
        memcpy(digest->block + digest->held, in, take);
        digest->held += take;
        in += take;
        count -= take;
        if (digest->held < size)
            return;
        run_block(digest, digest->block);
        digest->held = 0;
    }
    for (; count >= size; in += size, count -= size)
        run_block(digest, in);
    if (count > 0)
        memcpy(digest->block, in, count);
    digest->held = count;
}

void digest_finish(Digest *digest, unsigned char *result)
{
    size_t size = block_size(digest->kind);
    size_t length_bytes = digest->kind == digest_sha512 ? 16 : 8;
    uint64_t bits = digest->length * 8;
    digest->block[digest->held++] = 0x80;
    if (digest->held > size - length_bytes) {
        memset(digest->block + digest->held, 0, size - digest->held);
        run_block(digest, digest->block);
        digest->held = 0;
    }
    memset(digest->block + digest->held, 0, size - digest->held);
    int little_endian = digest->kind == digest_md5;
    for (int i = 0; i < 8; i++)
        digest->block[little_endian ? size - 8 + i : size - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    run_block(digest, digest->block);

    if (digest->kind == digest_sha512)
        write_words(digest->long_words, 8, 0, result);
    else
        write_words(digest->words, digest_size(digest->kind) / 4, little_endian, result);
    start_state(digest);
}

void digest_clear(Digest *digest)
{
    wipe_secret(digest, sizeof *digest);
}

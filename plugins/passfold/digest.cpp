// What the four digests share: the blocks filled from the pieces added,
// and the padding (a one bit, zeros, the length in bits: little-endian in
// 64 bits for MD5, big-endian in 64 bits for SHA-1 and SHA-256 and in 128
// for SHA-512), then the state written out in the same byte order.
#include "plugins/passfold/digest.h"

#include <cstring>

#include "common/wipe_secret.h"
#include "plugins/passfold/digest_blocks.h"

namespace {

// Runs all four digests through one shared buffer: digest_start sets the state, digest_add passes
// whole blocks to run_block and keeps the rest, and digest_finish pads, writes the result and
// starts again. Between calls held stays below the block size, so the padding's first byte has
// room. digest_start must come first, as the kind it records picks the block size, the block
// function and the byte order.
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

// Keeps kind, so digest_finish can restart the same digest. The block's old bytes may stay,
// because held says how many of them count.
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

// Each stores one word at bytes in the byte order its name gives; the
// shifts are constants, so the compiler makes one store of each.
inline void store_big_endian32(uint32_t value, unsigned char *bytes)
{
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

inline void store_little_endian32(uint32_t value, unsigned char *bytes)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

inline void store_big_endian64(uint64_t value, unsigned char *bytes)
{
    store_big_endian32(static_cast<uint32_t>(value >> 32), bytes);
    store_big_endian32(static_cast<uint32_t>(value), bytes + 4);
}

inline void store_little_endian64(uint64_t value, unsigned char *bytes)
{
    store_little_endian32(static_cast<uint32_t>(value), bytes);
    store_little_endian32(static_cast<uint32_t>(value >> 32), bytes + 4);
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
        // Tops up the partial block first: with 60 of 64 bytes held and 10 coming in, 4 complete
        // the block and 6 are left for the code below.
        size_t take = size - digest->held < count ? size - digest->held : count;
        memcpy(digest->block + digest->held, in, take);
        digest->held += take;
        in += take;
        count -= take;
        // Here all the input has been taken. Without this return, the last line would set held to
        // the remaining count, 0, and lose the held bytes.
        if (digest->held < size)
            return;
        run_block(digest, digest->block);
        digest->held = 0;
    }
    // Whole blocks are read straight from the caller's memory; the buffer is empty at this point.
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
    // In a 64-byte block, 55 bytes held become 56 with the marker and leave exactly the 8 for the
    // length; 56 become 57, so this block is filled with zeros and the length goes into another
    // one. For SHA-512 the last count that fits is 111.
    if (digest->held > size - length_bytes) {
        memset(digest->block + digest->held, 0, size - digest->held);
        run_block(digest, digest->block);
        digest->held = 0;
    }
    memset(digest->block + digest->held, 0, size - digest->held);
    // SHA-512's length field is 16 bytes, but the count has 64 bits, so the field's upper half
    // stays the zeros set above.
    unsigned char *end = digest->block + size - 8;
    if (digest->kind == digest_md5)
        store_little_endian64(bits, end);
    else
        store_big_endian64(bits, end);
    run_block(digest, digest->block);

    // SHA-1 gives 5 words here and MD5 4, fewer than the 8 the record has room for.
    size_t words = digest_size(digest->kind) / 4;
    if (digest->kind == digest_sha512) {
        for (size_t w = 0; w < 8; w++)
            store_big_endian64(digest->long_words[w], result + 8 * w);
    } else if (digest->kind == digest_md5) {
        for (size_t w = 0; w < words; w++)
            store_little_endian32(digest->words[w], result + 4 * w);
    } else {
        for (size_t w = 0; w < words; w++)
            store_big_endian32(digest->words[w], result + 4 * w);
    }
    start_state(digest);
}

void digest_clear(Digest *digest)
{
    wipe_secret(digest, sizeof *digest);
}

// sha-crypt: digests of password and salt mixed into one, then a digest
// per round that mixes in the password and salt sequences by the round's
// number; the result written in a byte order the form prescribes.
#include "plugins/passfold/sha_crypt.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/wipe_secret.h"
#include "plugins/passfold/crypt_base64.h"
#include "plugins/passfold/crypt_rounds.h"
#include "plugins/passfold/digest.h"

namespace {

enum {
    salt_limit = 16,
    default_rounds = 5000,
    minimum_rounds = 1000,
    maximum_rounds = 999999999,
};

const char rounds_prefix[] = "rounds=";

// The order in which the final digest's bytes are written, three to a
// group of four characters (the last group shorter), as the form prints
// it for each digest.
// clang-format off
const unsigned char sha256_order[] = {
     0, 10, 20,  21,  1, 11,  12, 22,  2,   3, 13, 23,  24,  4, 14,
    15, 25,  5,   6, 16, 26,  27,  7, 17,  18, 28,  8,   9, 19, 29,
    31, 30,
};
const unsigned char sha512_order[] = {
     0, 21, 42,  22, 43,  1,  44,  2, 23,   3, 24, 45,  25, 46,  4,
    47,  5, 26,   6, 27, 48,  28, 49,  7,  50,  8, 29,   9, 30, 51,
    31, 52, 10,  53, 11, 32,  12, 33, 54,  34, 55, 13,  56, 14, 35,
    15, 36, 57,  37, 58, 16,  59, 17, 38,  18, 39, 60,  40, 61, 19,
    62, 20, 41,
    63,
};
// clang-format on

static_assert(sizeof sha256_order == 32 && sizeof sha512_order == 64, "each byte of the digest once");

// The working buffers of one call, cleared before it returns; the
// password sequence has the password's length.
struct Work {
    unsigned char mixed[digest_largest_size];
    unsigned char final[digest_largest_size];
    unsigned char repeated[digest_largest_size];
    unsigned char salt_sequence[salt_limit];
    unsigned char *password_sequence;
};

// Reads "rounds=N$" at text, if there: stores N and the text after the
// "$". Returns 1 when there, 0 when not, -1 when there but not valid.
int read_rounds(const char *text, uint32_t *rounds, const char **after)
{
    size_t prefix = sizeof rounds_prefix - 1;
    if (strncmp(text, rounds_prefix, prefix) != 0)
        return 0;
    const char *digit = text + prefix;
    if (*digit < '1' || *digit > '9')
        return -1;
    uint64_t value = 0;
    while (*digit >= '0' && *digit <= '9') {
        value = value * 10 + static_cast<unsigned>(*digit - '0');
        if (value > maximum_rounds)
            return -1;
        digit++;
    }
    if (*digit != '$' || value < minimum_rounds)
        return -1;
    *rounds = static_cast<uint32_t>(value);
    *after = digit + 1;
    return 1;
}

// Adds to the digest count bytes of source repeated: whole copies of
// source (source_size bytes), then the start of one more.
void add_repeated(Digest *digest, const unsigned char *source, size_t source_size, size_t count)
{
    for (; count > source_size; count -= source_size)
        digest_add(digest, source, source_size);
    digest_add(digest, source, count);
}

}  // namespace

int sha_crypt(const char *password, const char *setting, char *result, size_t size)
{
    if (size > 0)
        result[0] = '\0';
    if (setting[0] != '$' || (setting[1] != '5' && setting[1] != '6') || setting[2] != '$')
        return -1;
    int long_form = setting[1] == '6';
    uint32_t rounds = default_rounds;
    const char *salt = setting + 3;
    int stated = read_rounds(salt, &rounds, &salt);
    if (stated < 0)
        return -1;
    if (!crypt_setting_bytes(salt))
        return -1;
    size_t salt_used = 0;
    while (salt_used < salt_limit && salt[salt_used] != '\0' && salt[salt_used] != '$')
        salt_used++;
    size_t length = strlen(password);
    size_t digest_bytes = long_form ? 64 : 32;
    size_t hash_characters = long_form ? 86 : 43;
    char rounds_text[sizeof rounds_prefix + 10 + 1] = "";
    if (stated)
        snprintf(rounds_text, sizeof rounds_text, "%s%u$", rounds_prefix, static_cast<unsigned>(rounds));
    size_t needed = 3 + strlen(rounds_text) + salt_used + 1 + hash_characters + 1;
    if (size < needed)
        return -1;

    Work work;
    work.password_sequence = static_cast<unsigned char *>(xmalloc(length));
    Digest digest;
    digest_start(&digest, long_form ? digest_sha512 : digest_sha256);
    // B: password, salt, password.
    digest_add(&digest, password, length);
    digest_add(&digest, salt, salt_used);
    digest_add(&digest, password, length);
    digest_finish(&digest, work.mixed);

    // A: password, salt, B for each byte of the password, then for each bit
    // of its length, lowest first, B for a one and the password for a zero.
    digest_add(&digest, password, length);
    digest_add(&digest, salt, salt_used);
    add_repeated(&digest, work.mixed, digest_bytes, length);
    for (size_t bits = length; bits > 0; bits >>= 1) {
        if (bits & 1)
            digest_add(&digest, work.mixed, digest_bytes);
        else
            digest_add(&digest, password, length);
    }
    digest_finish(&digest, work.final);

    // The password sequence: the digest of the password repeated once for
    // each of its bytes, stretched to the password's length.
    for (size_t n = 0; n < length; n++)
        digest_add(&digest, password, length);
    digest_finish(&digest, work.repeated);
    for (size_t n = 0; n < length; n++)
        work.password_sequence[n] = work.repeated[n % digest_bytes];

    // The salt sequence: the digest of the salt repeated 16 + A[0] times,
    // cut to the salt's length.
    for (unsigned n = 0; n < 16u + work.final[0]; n++)
        digest_add(&digest, salt, salt_used);
    digest_finish(&digest, work.repeated);
    memcpy(work.salt_sequence, work.repeated, salt_used);

    crypt_rounds(&digest, rounds, work.final, work.password_sequence, length, work.salt_sequence, salt_used);
    digest_clear(&digest);

    char *text = result;
    memcpy(text, setting, 3);
    text += 3;
    size_t rounds_length = strlen(rounds_text);
    memcpy(text, rounds_text, rounds_length);
    text += rounds_length;
    memcpy(text, salt, salt_used);
    text += salt_used;
    *text++ = '$';
    const unsigned char *order = long_form ? sha512_order : sha256_order;
    const unsigned char *f = work.final;
    size_t whole = digest_bytes / 3 * 3;
    for (size_t i = 0; i < whole; i += 3)
        text = crypt_base64_group(text, f[order[i]], f[order[i + 1]], f[order[i + 2]], 4);
    if (long_form)
        text = crypt_base64_group(text, 0, 0, f[order[63]], 2);
    else
        text = crypt_base64_group(text, 0, f[order[30]], f[order[31]], 3);
    *text = '\0';
    wipe_secret(work.password_sequence, length);
    xrelease(work.password_sequence);
    wipe_secret(&work, sizeof work);
    return 0;
}

// bcrypt: Blowfish with its expensive key schedule (EksBlowfish), the text
// "OrpheanBeholderScryDoubt" encrypted 64 times, and the salt and result
// in bcrypt's Base64.
#include "plugins/passfold/blowfish_crypt.h"

#include <cstdint>
#include <cstring>

#include "common/wipe_secret.h"
#include "plugins/passfold/blowfish.h"
#include "plugins/passfold/crypt_base64.h"

namespace {

const char bcrypt_alphabet[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const char magic_text[] = "OrpheanBeholderScryDoubt";

enum {
    tag_length = 7,  // "$2b$10$"
    salt_size = 16,
    salt_characters = 22,
    hash_size = 23,
    hash_characters = 31,
    key_bytes = 72,
    setting_length = tag_length + salt_characters,
    minimum_cost = 4,
    maximum_cost = 31,
};

static_assert(sizeof magic_text - 1 == 24, "three blocks of text");
static_assert(blowfish_crypt_size == setting_length + hash_characters + 1, "setting, hash and terminator");
static_assert(key_bytes == blowfish_p_entries * 4, "one key byte for each byte of the P-array");

// The working state of one call, cleared before it returns: it holds what
// the password became.
struct Work {
    BlowfishState state;
    uint32_t key[blowfish_p_entries];
    uint32_t salt[4];
    unsigned char salt_bytes[salt_size];
    uint32_t text[6];
};
Work work;

// The value of a character of bcrypt's alphabet, or -1.
int alphabet_value(char character)
{
    unsigned char c = static_cast<unsigned char>(character);
    if (c == '.' || c == '/')
        return c - '.';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 2;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 28;
    if (c >= '0' && c <= '9')
        return c - '0' + 54;
    return -1;
}

// Decodes count bytes from text, four characters to three bytes. Returns
// 0, or -1 for a character outside the alphabet.
int decode(const char *text, unsigned char *bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        int v[4] = {0, 0, 0, 0};
        int needed = count - done >= 3 ? 4 : static_cast<int>(count - done) + 1;
        for (int i = 0; i < needed; i++) {
            v[i] = alphabet_value(text[i]);
            if (v[i] < 0)
                return -1;
        }
        text += needed;
        bytes[done++] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        if (done < count)
            bytes[done++] = static_cast<unsigned char>((v[1] << 4) | (v[2] >> 2));
        if (done < count)
            bytes[done++] = static_cast<unsigned char>((v[2] << 6) | v[3]);
    }
    return 0;
}

// Encodes count bytes to text, three bytes to four characters, a last
// group of one or two bytes to two or three; writes no terminator.
void encode(const unsigned char *bytes, size_t count, char *text)
{
    for (size_t i = 0; i < count; i += 3) {
        unsigned b0 = bytes[i], b1 = i + 1 < count ? bytes[i + 1] : 0, b2 = i + 2 < count ? bytes[i + 2] : 0;
        *text++ = bcrypt_alphabet[b0 >> 2];
        *text++ = bcrypt_alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        if (i + 1 < count)
            *text++ = bcrypt_alphabet[((b1 & 15) << 2) | (b2 >> 6)];
        if (i + 2 < count)
            *text++ = bcrypt_alphabet[b2 & 63];
    }
}

// The key words: the password's bytes and its terminator, over and over,
// four to a word, most significant first. Returns the mark "$2a$" asks for
// (bit 16, for the first word of the first pass of the key schedule only)
// when a password with bytes of the high bit set gives the same words as
// old versions gave, which read the bytes as signed and sign-extended them,
// so that its "$2a$" hash differs from theirs; 0 otherwise.
uint32_t key_words(const char *password, uint32_t *words)
{
    const char *byte = password;
    uint32_t differs = 0, high_bit = 0;
    for (int w = 0; w < blowfish_p_entries; w++) {
        uint32_t unsigned_word = 0, signed_word = 0;
        for (int j = 0; j < 4; j++) {
            unsigned_word = (unsigned_word << 8) | static_cast<unsigned char>(*byte);
            signed_word =
                (signed_word << 8) | static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*byte)));
            // The sign extension of a word's first byte is shifted out.
            if (j > 0)
                high_bit |= signed_word & 0x80;
            byte = *byte == '\0' ? password : byte + 1;
        }
        differs |= unsigned_word ^ signed_word;
        words[w] = unsigned_word;
    }
    return high_bit != 0 && differs == 0 ? 0x10000 : 0;
}

// One pass of the key schedule: the P-array XORed with the key, then the
// P-array and the S-boxes replaced by the chained encryption of a block
// that, with salt, takes the salt's two halves in turn before each step.
void expand_key(BlowfishState *state, const uint32_t *key, const uint32_t *salt)
{
    for (int i = 0; i < blowfish_p_entries; i++)
        state->p[i] ^= key[i];
    uint32_t left = 0, right = 0;
    int half = 0;
    for (int i = 0; i < blowfish_p_entries; i += 2) {
        if (salt != nullptr) {
            left ^= salt[half];
            right ^= salt[half + 1];
            half ^= 2;
        }
        blowfish_encrypt(state, &left, &right);
        state->p[i] = left;
        state->p[i + 1] = right;
    }
    for (int b = 0; b < 4; b++) {
        for (int i = 0; i < 256; i += 2) {
            if (salt != nullptr) {
                left ^= salt[half];
                right ^= salt[half + 1];
                half ^= 2;
            }
            blowfish_encrypt(state, &left, &right);
            state->s[b][i] = left;
            state->s[b][i + 1] = right;
        }
    }
}

// The salt, for the P-array, as 18 words: its four over and over.
void salt_as_key(const uint32_t *salt, uint32_t *words)
{
    for (int i = 0; i < blowfish_p_entries; i++)
        words[i] = salt[i % 4];
}

// The cost from the setting's two digits, or -1.
int read_cost(const char *setting)
{
    if (setting[4] < '0' || setting[4] > '9' || setting[5] < '0' || setting[5] > '9' || setting[6] != '$')
        return -1;
    int cost = (setting[4] - '0') * 10 + (setting[5] - '0');
    return cost >= minimum_cost && cost <= maximum_cost ? cost : -1;
}

}  // namespace

int blowfish_crypt(const char *password, const char *setting, char *result, size_t size)
{
    if (size > 0)
        result[0] = '\0';
    if (size < blowfish_crypt_size || setting[0] != '$' || setting[1] != '2' ||
        (setting[2] != 'a' && setting[2] != 'b' && setting[2] != 'y') || setting[3] != '$')
        return -1;
    int cost = read_cost(setting);
    if (cost < 0 || strnlen(setting, setting_length) < setting_length || !crypt_setting_bytes(setting) ||
        decode(setting + tag_length, work.salt_bytes, salt_size) != 0)
        return -1;

    for (int i = 0; i < 4; i++) {
        const unsigned char *b = work.salt_bytes + 4 * i;
        work.salt[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    }
    uint32_t mark = key_words(password, work.key);
    if (setting[2] != 'a')
        mark = 0;
    uint32_t salt_key[blowfish_p_entries];
    salt_as_key(work.salt, salt_key);

    blowfish_initial_state(&work.state);
    work.state.p[0] ^= mark;
    expand_key(&work.state, work.key, work.salt);
    for (uint64_t round = uint64_t(1) << cost; round > 0; round--) {
        expand_key(&work.state, work.key, nullptr);
        expand_key(&work.state, salt_key, nullptr);
    }

    for (int i = 0; i < 6; i++) {
        const char *t = magic_text + 4 * i;
        work.text[i] = (uint32_t(static_cast<unsigned char>(t[0])) << 24) |
                       (uint32_t(static_cast<unsigned char>(t[1])) << 16) |
                       (uint32_t(static_cast<unsigned char>(t[2])) << 8) | static_cast<unsigned char>(t[3]);
    }
    for (int i = 0; i < 6; i += 2) {
        for (int n = 0; n < 64; n++)
            blowfish_encrypt(&work.state, &work.text[i], &work.text[i + 1]);
    }
    unsigned char hash[24];
    for (int i = 0; i < 6; i++) {
        hash[4 * i] = static_cast<unsigned char>(work.text[i] >> 24);
        hash[4 * i + 1] = static_cast<unsigned char>(work.text[i] >> 16);
        hash[4 * i + 2] = static_cast<unsigned char>(work.text[i] >> 8);
        hash[4 * i + 3] = static_cast<unsigned char>(work.text[i]);
    }

    memcpy(result, setting, tag_length);
    encode(work.salt_bytes, salt_size, result + tag_length);
    encode(hash, hash_size, result + setting_length);
    result[blowfish_crypt_size - 1] = '\0';
    wipe_secret(&work, sizeof work);
    wipe_secret(salt_key, sizeof salt_key);
    return 0;
}

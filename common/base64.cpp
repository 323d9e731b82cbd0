#include "common/base64.h"

#include <cstring>

namespace {

const char standard_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char url_safe_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

enum { base64_buffer_size = 8192, max_plain_input = 6141 };

char encoded_buffer[base64_buffer_size];

// Encodes count bytes with the alphabet into out, which the caller has
// checked holds 4 * ceil(count / 3) + 1 bytes; with pad, a short last
// group is filled with '='. Returns the length written.
size_t encode_groups(const unsigned char *in, size_t count, const char *alphabet, int pad, char *out)
{
    size_t n = 0;
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        unsigned long group = (static_cast<unsigned long>(in[i]) << 16) | (in[i + 1] << 8) | in[i + 2];
        out[n++] = alphabet[(group >> 18) & 63];
        out[n++] = alphabet[(group >> 12) & 63];
        out[n++] = alphabet[(group >> 6) & 63];
        out[n++] = alphabet[group & 63];
    }
    size_t rest = count - i;
    if (rest > 0) {
        unsigned long group = static_cast<unsigned long>(in[i]) << 16;
        if (rest == 2)
            group |= static_cast<unsigned long>(in[i + 1]) << 8;
        out[n++] = alphabet[(group >> 18) & 63];
        out[n++] = alphabet[(group >> 12) & 63];
        if (rest == 2)
            out[n++] = alphabet[(group >> 6) & 63];
        else if (pad)
            out[n++] = '=';
        if (pad)
            out[n++] = '=';
    }
    out[n] = '\0';
    return n;
}

}  // namespace

const char *to_base64(const char *text)
{
    if (text == nullptr)
        return nullptr;
    size_t count = strlen(text);
    if (count > max_plain_input)
        count = max_plain_input;  // 2047 groups: 8188 characters and the terminator
    encode_groups(reinterpret_cast<const unsigned char *>(text), count, standard_alphabet, 1, encoded_buffer);
    return encoded_buffer;
}

namespace {

// Encodes count bytes with the alphabet into destination (size bytes) when
// the whole encoding fits. Returns 1, or 0 and the empty text.
int encode_bounded(const unsigned char *bytes, size_t count, const char *alphabet, int pad, char *destination,
                   size_t size)
{
    if (size == 0)
        return 0;
    size_t rest = count % 3;
    size_t needed = count / 3 * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1) + 1;
    if (needed > size) {
        destination[0] = '\0';
        return 0;
    }
    encode_groups(bytes, count, alphabet, pad, destination);
    return 1;
}

}  // namespace

int base64_encode(const unsigned char *bytes, size_t count, char *destination, size_t size)
{
    return encode_bounded(bytes, count, standard_alphabet, 1, destination, size);
}

int base64url_encode(const unsigned char *bytes, size_t count, char *destination, size_t size)
{
    return encode_bounded(bytes, count, url_safe_alphabet, 0, destination, size);
}

namespace {

// The position of c in the alphabet (the standard one, or the URL-safe
// one), or -1.
int alphabet_value(unsigned char c, int standard)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == (standard ? '+' : '-'))
        return 62;
    if (c == (standard ? '/' : '_'))
        return 63;
    return -1;
}

// Decodes the length characters at text, unpadded, of the alphabet.
// Stores at most capacity bytes and their count. Returns 1, or 0 for a
// text that is no such encoding (spare bits set included) or does not fit.
int decode_groups(const char *text, size_t length, int standard, unsigned char *bytes, size_t capacity,
                  size_t *count)
{
    *count = 0;
    if (length % 4 == 1)
        return 0;
    size_t needed = length / 4 * 3 + (length % 4 ? length % 4 - 1 : 0);
    if (needed > capacity)
        return 0;
    size_t out = 0;
    unsigned long accumulator = 0;
    int taken = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p < reinterpret_cast<const unsigned char *>(text) + length; p++) {
        int value = alphabet_value(*p, standard);
        if (value < 0)
            return 0;
        accumulator = accumulator << 6 | static_cast<unsigned long>(value);
        if (++taken == 4) {
            bytes[out++] = static_cast<unsigned char>((accumulator >> 16) & 255);
            bytes[out++] = static_cast<unsigned char>((accumulator >> 8) & 255);
            bytes[out++] = static_cast<unsigned char>(accumulator & 255);
            accumulator = 0;
            taken = 0;
        }
    }
    // A short last group: 2 characters give 1 byte, 3 give 2; the spare
    // low bits must be zero, so every byte string has one encoding only.
    if (taken == 2) {
        if (accumulator & 15)
            return 0;
        bytes[out++] = static_cast<unsigned char>((accumulator >> 4) & 255);
    } else if (taken == 3) {
        if (accumulator & 3)
            return 0;
        bytes[out++] = static_cast<unsigned char>((accumulator >> 10) & 255);
        bytes[out++] = static_cast<unsigned char>((accumulator >> 2) & 255);
    }
    *count = out;
    return 1;
}

}  // namespace

int base64url_decode(const char *text, unsigned char *bytes, size_t capacity, size_t *count)
{
    return decode_groups(text, strlen(text), 0, bytes, capacity, count);
}

int base64_decode(const char *text, unsigned char *bytes, size_t capacity, size_t *count)
{
    *count = 0;
    size_t length = strlen(text);
    if (length % 4 != 0)
        return 0;
    size_t padding = 0;
    while (padding < 2 && padding < length && text[length - 1 - padding] == '=')
        padding++;
    // Padding fills the last group only: one '=' after three characters,
    // two after two.
    return decode_groups(text, length - padding, 1, bytes, capacity, count) && (length - padding) % 4 != 1;
}

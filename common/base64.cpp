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

// The position of c in the URL-safe alphabet, or -1.
int url_safe_value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}

// The position of c in the standard alphabet, or -1.
int standard_value(unsigned char c)
{
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return c == '-' || c == '_' ? -1 : url_safe_value(c);
}

// Decodes the length characters of text, without padding, with value
// giving each character's position (-1 for none), into bytes (capacity):
// 4 characters make 3 bytes, a short last group of 2 or 3 makes 1 or 2,
// and its spare low bits must be zero, so that every byte string has one
// encoding only. Returns 1 with the count stored, or 0.
int decode_groups(const char *text, size_t length, int (*value_of)(unsigned char), unsigned char *bytes,
                  size_t capacity, size_t *count)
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
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < length; i++) {
        int value = value_of(p[i]);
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
    return decode_groups(text, strlen(text), url_safe_value, bytes, capacity, count);
}

int base64_decode(const char *text, unsigned char *bytes, size_t capacity, size_t *count)
{
    *count = 0;
    size_t length = strlen(text);
    if (length % 4 != 0)
        return 0;
    // One or two '=' end a short last group, and only that.
    size_t padding = 0;
    while (padding < 2 && padding < length && text[length - 1 - padding] == '=')
        padding++;
    return decode_groups(text, length - padding, standard_value, bytes, capacity, count);
}

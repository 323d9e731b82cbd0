/*
 * Decodes percent sequences in place and appends encoded values to a bounded text. Decoding can
 * share one buffer because three bytes shrink to one, so writing never overtakes reading.
 */
#include "common/percent.h"

#include <cstring>

#include "common/text.h"

namespace {

// The value of one hex digit, or -1.
int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

char *percent_decode(char *text, int plus_is_blank)
{
    if (text == nullptr)
        return text;
    unsigned char *in = reinterpret_cast<unsigned char *>(text);
    unsigned char *out = in;
    while (*in != '\0') {
        if (*in == '%') {
            int high = hex_value(in[1]);
            // The second digit is read only after a good first one: in "100%" in[1] is the
            // terminator, and in[2] would lie past it.
            int low = high < 0 ? -1 : hex_value(in[2]);
            // The two values are both 0 only for "%00". For "%E9" they are 14 and 9, giving 14 *
            // 16 + 9 = 233.
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                *out++ = static_cast<unsigned char>(high * 16 + low);
                in += 3;
                continue;
            }
            *out++ = *in++;
        } else if (*in == '+' && plus_is_blank) {
            *out++ = ' ';
            in++;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return text;
}

namespace {

int is_unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

int percent_encode_append(char *destination, size_t size, const char *value)
{
    static const char digits[] = "0123456789ABCDEF";
    // There is no room even for a terminator, so only an empty or null value counts as fitted.
    if (size == 0 || destination == nullptr)
        return value == nullptr || value[0] == '\0';
    size_t used = 0;
    if (!text_end(destination, size, &used))
        return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(value ? value : "");
    for (; *p != '\0'; p++) {
        size_t need = is_unreserved(*p) ? 1 : 3;
        // Using >= keeps one byte free for the terminator.
        if (used + need >= size) {
            destination[used] = '\0';
            return 0;
        }
        if (need == 1) {
            destination[used++] = static_cast<char>(*p);
        } else {
            destination[used++] = '%';
            destination[used++] = digits[*p >> 4];
            destination[used++] = digits[*p & 15];
        }
    }
    destination[used] = '\0';
    return 1;
}

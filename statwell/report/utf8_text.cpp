/*
 * Sizes a sequence from its lead byte, checks the bytes after it against their ranges, and copies
 * it or puts U+FFFD in its place.
 */
#include "statwell/report/utf8_text.h"

#include <cstring>

size_t utf8_sequence(const unsigned char *text, size_t length, int *valid)
{
    unsigned char first = text[0];
    // C0, C1 and F5 to FF begin no well-formed sequence, nor does a stray 80 to BF: size 0, so one
    // byte is consumed.
    size_t size = first >= 0xC2 && first <= 0xDF   ? 2
                  : first >= 0xE0 && first <= 0xEF ? 3
                  : first >= 0xF0 && first <= 0xF4 ? 4
                                                   : 0;
    *valid = 0;
    if (size == 0)
        return 1;
    // The second byte's range is narrower after some leads.
    unsigned char low = first == 0xE0 ? 0xA0 : first == 0xF0 ? 0x90 : 0x80;
    unsigned char high = first == 0xED ? 0x9F : first == 0xF4 ? 0x8F : 0xBF;
    size_t i = 1;
    for (; i < size && i < length; i++) {
        unsigned char lower = i == 1 ? low : 0x80;
        unsigned char upper = i == 1 ? high : 0xBF;
        // The offending byte is not consumed: E2 82 41 returns 2, and 41 is read next.
        if (text[i] < lower || text[i] > upper)
            return i;
    }
    *valid = i == size;
    return i;
}

size_t utf8_put_sequence(char *out, const unsigned char **text, const unsigned char *end)
{
    int valid = 0;
    size_t size = utf8_sequence(*text, static_cast<size_t>(end - *text), &valid);
    if (valid)
        memcpy(out, *text, size);
    else
        memcpy(out, utf8_replacement, utf8_replacement_length);
    *text += size;
    // One bad byte puts three, so out can outgrow the input.
    return valid ? size : static_cast<size_t>(utf8_replacement_length);
}

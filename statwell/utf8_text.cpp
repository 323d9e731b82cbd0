/*
 * Sizes a sequence by its lead byte, then range-checks the bytes after it until one misfits or the
 * text ends.
 */
#include "statwell/utf8_text.h"

size_t utf8_sequence(const unsigned char *text, size_t length, int *valid)
{
    unsigned char first = text[0];
    // C0 and C1 could only start overlong forms, F5 and above only values past U+10FFFF.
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
        if (text[i] < lower || text[i] > upper)
            return i;
    }
    *valid = i == size;
    // Text that ends after E2 82 gives 2 with *valid 0.
    return i;
}

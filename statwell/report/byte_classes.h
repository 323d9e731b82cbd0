// What a byte is to the table renderer's cell splitter: one table answers
// all four questions, so that a cell costs one lookup per byte.
#ifndef STATWELL_BYTE_CLASSES_H
#define STATWELL_BYTE_CLASSES_H

#include "common/text.h"
#include "statwell/pages/html_escape.h"

// The bytes of a cell whose text is a number.
constexpr char numeric_chars[] = "\t -+0123456789./\n";

enum ByteClass : unsigned char {
    cell_end = 1,     // tab, line feed, NUL: the cell's text stops before it
    blank = 2,        // any other white space: trimmed off a cell's ends
    not_numeric = 4,  // outside numeric_chars
    special = 8,      // replaced by an entity in HTML
};

struct ByteClasses {
    unsigned char of[256];
};

// Whether c is one of the bytes of the text.
constexpr bool byte_is_one_of(int c, const char *text)
{
    for (; *text != '\0'; text++)
        if (static_cast<unsigned char>(*text) == c)
            return true;
    return false;
}

constexpr ByteClasses make_byte_classes()
{
    ByteClasses classes{};
    for (int c = 0; c < 256; c++) {
        unsigned char bits = byte_is_one_of(c, numeric_chars) ? 0 : not_numeric;
        if (c == '\t' || c == '\n' || c == '\0')
            bits |= cell_end;
        else if (is_white_space(static_cast<unsigned char>(c)))
            bits |= blank;
        if (byte_is_one_of(c, html_special_chars))
            bits |= special;
        classes.of[c] = bits;
    }
    return classes;
}

// Index with the byte as unsigned char.
inline constexpr ByteClasses byte_classes = make_byte_classes();

#endif

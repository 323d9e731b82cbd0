// Attribute-value escaping for distinguished names.
#include "plugins/dirbind/dn_escape.h"

#include <cstring>

#include "common/text.h"

// Characters that RFC 4514 requires to be prefixed with a backslash anywhere
// in a value.
static int is_always_escaped(unsigned char c)
{
    return c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\';
}

// Control bytes are legal in a value but invisible and unsafe wherever a
// DN text is shown or logged; RFC 4514 lets any byte be written as a
// backslash and two hex digits, which stands for the same value.
static int is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

int dn_escape_value_append(char *destination, size_t size, const char *value)
{
    static const char hex_digits[] = "0123456789ABCDEF";
    size_t length = strlen(value);
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        char piece[4];  // at most a backslash, two hex digits, terminator
        if (is_control(c)) {
            piece[0] = '\\';
            piece[1] = hex_digits[c >> 4];
            piece[2] = hex_digits[c & 0x0f];
            piece[3] = '\0';
        } else if (is_always_escaped(c) || (i == 0 && (c == ' ' || c == '#')) ||
                   (i == length - 1 && c == ' ')) {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            piece[2] = '\0';
        } else {
            piece[0] = static_cast<char>(c);
            piece[1] = '\0';
        }
        // A piece is appended whole or not at all, so a cut never leaves a
        // lone backslash that would escape what follows.
        size_t used = strlen(destination);
        if (used + strlen(piece) >= size)
            return 0;
        append_bounded(destination, size, piece);
    }
    return 1;
}

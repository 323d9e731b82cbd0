// Attribute-value escaping for distinguished names.
#include "plugins/dirbind/dn_escape.h"

#include <cstring>

#include "common/text.h"

namespace {

// Characters that RFC 4514 requires to be prefixed with a backslash anywhere
// in a value.
int is_always_escaped(unsigned char c)
{
    return c == '"' || c == '+' || c == ',' || c == ';' || c == '<' || c == '>' || c == '\\';
}

// Control bytes are legal in a value but invisible and unsafe wherever a
// DN text is shown or logged; RFC 4514 lets any byte be written as a
// backslash and two hex digits, which stands for the same value.
int is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

}  // namespace

int dn_escape_value_append(char *destination, size_t size, const char *value)
{
    static const char hex_digits[] = "0123456789ABCDEF";
    if (size == 0)
        return value[0] == '\0';
    size_t used = 0;
    if (!text_end(destination, size, &used))
        return 0;
    size_t length = strlen(value);
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        char piece[3];  // at most a backslash and two hex digits
        size_t piece_length;
        if (is_control(c)) {
            piece[0] = '\\';
            piece[1] = hex_digits[c >> 4];
            piece[2] = hex_digits[c & 0x0f];
            piece_length = 3;
        } else if (is_always_escaped(c) || (i == 0 && (c == ' ' || c == '#')) ||
                   (i == length - 1 && c == ' ')) {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            piece_length = 2;
        } else {
            piece[0] = static_cast<char>(c);
            piece_length = 1;
        }
        // A piece is appended whole or not at all, so a cut never leaves a
        // lone backslash that would escape what follows.
        if (used + piece_length >= size)
            return 0;
        memcpy(destination + used, piece, piece_length);
        used += piece_length;
        destination[used] = '\0';
    }
    return 1;
}

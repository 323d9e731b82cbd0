// Well-formed UTF-8, as the exports read a report's bytes: what is not
// well formed stands for U+FFFD in their text, as a browser and Python
// decode it.
#ifndef STATWELL_UTF8_TEXT_H
#define STATWELL_UTF8_TEXT_H

#include <cstddef>

// U+FFFD, the replacement character, in UTF-8.
inline constexpr char utf8_replacement[] = "\xEF\xBF\xBD";
enum { utf8_replacement_length = 3 };

// The bytes of the UTF-8 sequence that begins at text (length bytes, the
// first at 0x80 or above): its length when it is well formed (*valid set),
// else the length of its longest start that could still have been one (at
// least 1), which stands for one U+FFFD, as WHATWG's decoder and Python's
// read it. Well formed: no overlong form, no surrogate, nothing past
// U+10FFFF.
size_t utf8_sequence(const unsigned char *text, size_t length, int *valid);

// Puts at out the UTF-8 sequence that begins at *text (the first byte at
// 0x80 or above, end the end of the text) when it is well formed, else
// U+FFFD; moves *text past the bytes it stood for and returns the bytes
// put (at most four).
size_t utf8_put_sequence(char *out, const unsigned char **text, const unsigned char *end);

#endif

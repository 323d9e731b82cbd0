// Reading UTF-8 as the exports and the metrics do: a byte that is not part
// of a well-formed sequence stands for one U+FFFD.
#ifndef STATWELL_UTF8_SEQUENCE_H
#define STATWELL_UTF8_SEQUENCE_H

#include <cstddef>

// The bytes of the UTF-8 sequence that begins at text (length bytes, the
// first at 0x80 or above): its length when it is well formed (*valid set),
// else the length of its longest start that could still have been one (at
// least 1), which stands for one U+FFFD, as WHATWG's decoder and Python's
// read it. Well formed: no overlong form, no surrogate, nothing past
// U+10FFFF.
size_t utf8_sequence(const unsigned char *text, size_t length, int *valid);

#endif

// How the exports keep a spanning cell's columns in line: after the cell,
// one empty field for each column more that it spans.
#ifndef STATWELL_EXPORT_PADDING_H
#define STATWELL_EXPORT_PADDING_H

#include <cstddef>
#include <cstring>

// Puts at out, for each column after the first of span, the separator and
// an empty field: empty (length bytes, at most 4), which holds both;
// returns the bytes put.
inline size_t export_span_padding(char *out, unsigned int span, const char *empty, size_t length)
{
    size_t n = 0;
    for (unsigned int more = 1; more < span; more++) {
        memcpy(out + n, empty, length);
        n += length;
    }
    return n;
}

#endif

// Bounded text helpers. Every write into a fixed buffer in this project goes
// through one of these: nothing is written past the size given, the result
// is always terminated, and a cut is reported to the caller.
#ifndef COMMON_TEXT_H
#define COMMON_TEXT_H

#include <cstddef>

// Copies source into destination, at most size - 1 characters and a
// terminator. A null source gives the empty text; a size of 0 or a null
// destination writes nothing. Returns destination.
char *copy_bounded(char *destination, const char *source, size_t size);

// Finds the end of the text in destination (size bytes in all, size > 0):
// stores its length at used and returns 1 when it is terminated inside
// size; otherwise cuts it at the last byte and returns 0. The start of
// every bounded append.
int text_end(char *destination, size_t size, size_t *used);

// Appends source to the terminated text in destination (size bytes in all).
// Returns 1 when the whole source fitted, 0 when it was cut at the end of
// the buffer (the result is still terminated).
int append_bounded(char *destination, size_t size, const char *source);

// Appends the printf-style formatting to the terminated text in destination.
// Returns 1 when it fitted whole, 0 when it was cut.
int append_format(char *destination, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Reads a decimal integer the way the C library's atoi does: leading white
// space, an optional sign, digits up to the first non-digit; no digits give 0.
// Unlike atoi it never overflows: the value saturates at INT_MIN / INT_MAX.
int read_decimal(const char *text);

// Reads the digits at the start of text, and nothing else (no blank, no
// sign), into value. Returns the position after them, or null with value
// untouched when there are none or the number passes limit. For settings
// and options, where a stray character must not pass as a number.
const char *read_whole_number(const char *text, unsigned long long limit, unsigned long long *value);

// The C locale's white space: blank, tab, line feed, vertical tab, form feed,
// carriage return. Locale-independent, for protocol data. Inline and
// constexpr, so that it is cheap per byte and can build tables of bytes.
inline constexpr int is_white_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Compares two texts ignoring the case of ASCII letters only; returns 1 when
// equal. Length counts: "ab" and "abc" differ.
int equal_ignoring_case(const char *a, const char *b);

// Returns 1 when text begins with prefix, ignoring the case of ASCII letters.
int starts_with_ignoring_case(const char *text, const char *prefix);

#endif

// Percent-encoding of URL query values, and its decoding.
#ifndef COMMON_PERCENT_H
#define COMMON_PERCENT_H

#include <cstddef>

// Decodes text in place. '%' followed by two hex digits (either case)
// becomes that byte, except "%00", which stays as its three characters so a
// text never gains an inner terminator; any other '%' stays as it is. With
// plus_is_blank set (form encoding), '+' becomes a blank first. Returns text.
char *percent_decode(char *text, int plus_is_blank);

// Appends value to the terminated text in destination (size bytes in all),
// each byte other than A-Z a-z 0-9 - . _ ~ written as %XX with upper-case
// hex digits. A cut falls only between whole characters or sequences.
// Returns 1 when all of value fitted, 0 when it was cut.
int percent_encode_append(char *destination, size_t size, const char *value);

#endif

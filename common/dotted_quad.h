// A strict reader of dotted-quad IPv4 addresses.
#ifndef COMMON_DOTTED_QUAD_H
#define COMMON_DOTTED_QUAD_H

#include <cstdint>

// Returns 1 when text is four decimal numbers 0-255 joined by single dots
// with nothing after the fourth (sscanf "%d.%d.%d.%d%c" rules: white space
// before a number and a sign are allowed, "010" is 10), and stores the
// address in network byte order at place when place is not null. A number
// too long for an int (sscanf would keep only its low bits) is refused.
// Returns 0 and stores nothing otherwise.
int parse_dotted_quad(const char *text, uint32_t *place);

#endif

// Whether a report's cell holds a number, as the fleet page and the
// metrics read one: "12", "-0.25", "1.5e3", also with a unit after it
// ("1048576 KB", "14.20 KB", "37.5%").
#ifndef STATWELL_REPORT_NUMBER_H
#define STATWELL_REPORT_NUMBER_H

#include <cstddef>

// Whether the length bytes at text are, all of them, a number: an optional
// sign, digits, an optional fraction (a point and digits) and an optional
// exponent (e or E, an optional sign, digits); then nothing, a '%', or one
// blank and a unit word of ASCII letters. Sets *number_length to the bytes
// of the number itself and *unit to the unit's first byte ('%' included),
// or to text + length without one. Returns 1 for a number, else 0 (the
// out-parameters then untouched).
int report_number_read(const char *text, size_t length, size_t *number_length, const char **unit);

#endif

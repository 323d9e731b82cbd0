/*
 * Reads the text once, left to right, with a cursor that moves past each part in turn; the text is
 * a number only if the cursor then stands at its end.
 */
#include "statwell/report_number.h"

namespace {

int is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Moves *at past a run of digits before end; returns how many there were.
size_t skip_digits(const unsigned char **at, const unsigned char *end)
{
    size_t count = 0;
    while (*at < end && is_digit(**at)) {
        (*at)++;
        count++;
    }
    return count;
}

}  // namespace

int report_number_read(const char *text, size_t length, size_t *number_length, const char **unit)
{
    const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = at + length;
    if (at < end && (*at == '+' || *at == '-'))
        at++;
    // Refuses an empty text, a lone sign and ".5", since a digit must come before the point.
    if (skip_digits(&at, end) == 0)
        return 0;
    if (at < end && *at == '.') {
        at++;
        if (skip_digits(&at, end) == 0)
            return 0;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        // A cursor of its own, so that an e without digits leaves at on the e; "1e" then fails the
        // end check below.
        const unsigned char *exponent = at + 1;
        if (exponent < end && (*exponent == '+' || *exponent == '-'))
            exponent++;
        if (skip_digits(&exponent, end) > 0)
            at = exponent;
    }
    const unsigned char *number_end = at;
    if (at < end && *at == '%') {
        at++;
    } else if (at < end && *at == ' ') {
        at++;
        const unsigned char *word = at;
        while (at < end && is_letter(*at))
            at++;
        // A blank must have a letter after it, so "12 " is refused.
        if (at == word)
            return 0;
    }
    // Catches what is left over, as in "12 KB/s", before either out-parameter is set. "14.20 KB"
    // passes with length 5 and unit at the K.
    if (at != end)
        return 0;
    *number_length = static_cast<size_t>(number_end - reinterpret_cast<const unsigned char *>(text));
    *unit = number_end == end ? text + length : (*number_end == '%' ? reinterpret_cast<const char *>(number_end)
                                                                     : reinterpret_cast<const char *>(number_end + 1));
    return 1;
}

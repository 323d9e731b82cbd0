/*
 * Builds text inside fixed buffers, and reads numbers and compares text by plain ASCII values.
 * Both appends take the same path: text_end finds where the present text stops, the new part goes
 * into the bytes that remain, and the full length wanted is compared with the buffer size to tell
 * whether it was cut. Nothing is remembered between calls, so the terminator in the buffer is the
 * only record of how much is filled.
 */
#include "common/text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

char *copy_bounded(char *destination, const char *source, size_t size)
{
    if (size == 0 || destination == nullptr)
        return destination;
    if (source == nullptr) {
        destination[0] = '\0';
        return destination;
    }
    size_t n = 0;
    // One byte stays reserved for the terminator: with size 4, "abcdef" becomes "abc".
    while (n + 1 < size && source[n] != '\0') {
        destination[n] = source[n];
        n++;
    }
    destination[n] = '\0';
    return destination;
}

int text_end(char *destination, size_t size, size_t *used)
{
    *used = strnlen(destination, size);
    if (*used < size)
        return 1;
    destination[size - 1] = '\0';
    *used = size - 1;
    return 0;
}

int append_bounded(char *destination, size_t size, const char *source)
{
    if (size == 0 || destination == nullptr)
        return source == nullptr || source[0] == '\0';
    size_t used = 0;
    if (!text_end(destination, size, &used))
        return 0;
    size_t wanted = source ? strlen(source) : 0;
    copy_bounded(destination + used, source, size - used);
    // The terminator needs a byte too, hence the strict comparison: 3 characters held and 4 added
    // fit in 8 bytes but not in 7.
    return used + wanted < size;
}

int append_format(char *destination, size_t size, const char *format, ...)
{
    if (size == 0 || destination == nullptr)
        return 0;
    size_t used = 0;
    if (!text_end(destination, size, &used))
        return 0;
    va_list args;
    va_start(args, format);
    int wanted = vsnprintf(destination + used, size - used, format, args);
    va_end(args);
    // A formatting error may leave part of the output behind; ending the text at used again
    // restores what was there before.
    if (wanted < 0) {
        destination[used] = '\0';
        return 0;
    }
    return used + static_cast<size_t>(wanted) < size;
}

const char *read_whole_number(const char *text, unsigned long long limit, unsigned long long *value)
{
    unsigned long long v = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + static_cast<unsigned long long>(*p - '0');
        // Checked after each digit, so with a limit of 255 the text "256" is refused at its last
        // digit, when 25 becomes 256.
        if (v > limit)
            return nullptr;
    }
    if (p == text)
        return nullptr;
    *value = v;
    return p;
}

int read_decimal(const char *text)
{
    if (text == nullptr)
        return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (is_white_space(*p))
        p++;
    int negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once value passes INT_MAX + 1 further digits are skipped but not added, which keeps the
        // long long from overflowing. The extra 1 is there because INT_MIN has that magnitude; the
        // clamps below settle the rest.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*p - '0');
        p++;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {

unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

int equal_ignoring_case(const char *a, const char *b)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b);
    // Testing p alone for the terminator is enough: if b ends first, its terminator differs from
    // *p and stops the loop.
    while (*p != '\0' && ascii_lower(*p) == ascii_lower(*q)) {
        p++;
        q++;
    }
    return *p == '\0' && *q == '\0';
}

int starts_with_ignoring_case(const char *text, const char *prefix)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(prefix);
    // A text shorter than prefix fails at its own terminator, so nothing beyond it is read; an
    // empty prefix matches every text.
    while (*q != '\0') {
        if (ascii_lower(*p) != ascii_lower(*q))
            return 0;
        p++;
        q++;
    }
    return 1;
}

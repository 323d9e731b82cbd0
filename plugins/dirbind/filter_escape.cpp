// Escaping of assertion values for search filters.
#include "plugins/dirbind/filter_escape.h"

#include <cstring>

#include "common/text.h"

namespace {

// The bytes RFC 4515 says a value must not hold as they are, and those
// above 0x7F, which we always write as escapes so the filter stays ASCII.
int needs_escape(unsigned char c)
{
    return c == '*' || c == '(' || c == ')' || c == '\\' || c > 0x7f;
}

}  // namespace

int filter_escape_value_append(char *destination, size_t size, const char *value)
{
    static const char hex_digits[] = "0123456789abcdef";
    size_t used;
    if (size == 0 || !text_end(destination, size, &used))
        return 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(value); *c != '\0'; c++) {
        size_t piece = needs_escape(*c) ? 3 : 1;
        // An escape goes in whole or not at all.
        if (used + piece >= size)
            return 0;
        if (piece == 3) {
            destination[used++] = '\\';
            destination[used++] = hex_digits[*c >> 4];
            destination[used++] = hex_digits[*c & 0x0f];
        } else {
            destination[used++] = static_cast<char>(*c);
        }
        destination[used] = '\0';
    }
    return 1;
}

int build_search_filter(char *destination, size_t size, const char *pattern, const char *user)
{
    if (size == 0)
        return 0;
    destination[0] = '\0';
    size_t used = 0;
    for (const char *c = pattern; *c != '\0'; c++) {
        if (c[0] == '%' && c[1] == 's') {
            if (!filter_escape_value_append(destination, size, user)) {
                destination[0] = '\0';
                return 0;
            }
            used = strlen(destination);
            c++;
            continue;
        }
        if (used + 1 >= size) {
            destination[0] = '\0';
            return 0;
        }
        destination[used++] = *c;
        destination[used] = '\0';
    }
    return 1;
}

#include "common/dotted_quad.h"

#include <cstdio>

#include "common/sockets.h"
#include "common/text.h"

namespace {

// Whether the number that sscanf read from text[start, end) has at most
// three significant digits. A longer one may not fit an int, and sscanf
// then stores it cut to its low bits (4294967306 would read as 10), so it
// is refused before the range test sees it.
int number_is_short(const char *text, int start, int end)
{
    int i = start;
    while (i < end && is_white_space(static_cast<unsigned char>(text[i])))
        i++;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        i++;
    while (i < end && text[i] == '0')
        i++;
    return end - i <= 3;
}

}  // namespace

int parse_dotted_quad(const char *text, uint32_t *place)
{
    static char normalised[32];
    if (text == nullptr)
        return 0;
    int part[4];
    int end[4];
    char rest;
    // %n records where each number ends; it adds nothing to the count.
    if (sscanf(text, "%d%n.%d%n.%d%n.%d%n%c", &part[0], &end[0], &part[1], &end[1], &part[2], &end[2], &part[3],
               &end[3], &rest) != 4)
        return 0;
    for (int k = 0; k < 4; k++) {
        int start = k == 0 ? 0 : end[k - 1] + 1;  // just past the dot
        if (!number_is_short(text, start, end[k]) || part[k] < 0 || part[k] > 255)
            return 0;
    }
    snprintf(normalised, sizeof normalised, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
    uint32_t address = inet_addr(normalised);
    if (place != nullptr)
        *place = address;
    return 1;
}

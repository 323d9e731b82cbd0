#include "common/dotted_quad.h"

#include <cstdio>

#include "common/sockets.h"

int parse_dotted_quad(const char *text, uint32_t *place)
{
    static char normalised[32];
    if (text == nullptr)
        return 0;
    int part[4];
    char rest;
    if (sscanf(text, "%d.%d.%d.%d%c", &part[0], &part[1], &part[2], &part[3], &rest) != 4)
        return 0;
    for (int value : part)
        if (value < 0 || value > 255)
            return 0;
    snprintf(normalised, sizeof normalised, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
    uint32_t address = inet_addr(normalised);
    if (place != nullptr)
        *place = address;
    return 1;
}

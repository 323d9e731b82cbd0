/*
 * Splits text without allocating: a call on a live cursor returns a pointer into the caller's own
 * text.
 */
#include <cstring>

#include "common/text.h"
#include "statwell/render_menu.h"

char *next_field(char **cursor, char separator)
{
    static char empty[1] = "";
    if (*cursor == nullptr)
        return empty;
    char *field = *cursor;
    char *end = strchr(field, separator);
    // With ',' the text "a, b" gives "a"; the next call gives "b" and nulls the cursor.
    if (end) {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = nullptr;
    }
    size_t length = strlen(field);
    while (length > 0 && is_white_space(static_cast<unsigned char>(field[length - 1])))
        field[--length] = '\0';
    while (is_white_space(static_cast<unsigned char>(*field)))
        field++;
    return field;
}

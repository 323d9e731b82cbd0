#include "statwell/pages/next_field.h"

#include "common/text.h"

char *next_field(char **cursor, char separator)
{
    static char empty[1] = "";
    if (*cursor == nullptr)
        return empty;
    char *field = *cursor;
    // One pass finds the separator or the end of the text, whichever comes
    // first, and with it the field's length.
    char *end = field;
    while (*end != '\0' && *end != separator)
        end++;
    if (*end != '\0') {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = nullptr;
    }
    size_t length = static_cast<size_t>(end - field);
    while (length > 0 && is_white_space(static_cast<unsigned char>(field[length - 1])))
        field[--length] = '\0';
    while (is_white_space(static_cast<unsigned char>(*field)))
        field++;
    return field;
}

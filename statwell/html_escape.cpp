#include "statwell/html_escape.h"

#include <cstdio>
#include <cstring>

// The entity for a byte that HTML gives a meaning, or null.
static const char *html_entity(unsigned char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

int html_escape_append(char *destination, size_t size, const char *text)
{
    if (size == 0 || destination == nullptr)
        return text == nullptr || text[0] == '\0';
    size_t used = strnlen(destination, size);
    if (used >= size) {
        destination[size - 1] = '\0';
        return 0;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    for (; *p != '\0'; p++) {
        const char *entity = html_entity(*p);
        size_t need = entity ? strlen(entity) : 1;
        if (used + need >= size) {
            destination[used] = '\0';
            return 0;
        }
        if (entity) {
            memcpy(destination + used, entity, need);
            used += need;
        } else {
            destination[used++] = static_cast<char>(*p);
        }
    }
    destination[used] = '\0';
    return 1;
}

void print_escaped(const char *text)
{
    if (text == nullptr)
        return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (; *p != '\0'; p++) {
        const char *entity = html_entity(*p);
        if (entity)
            fputs(entity, stdout);
        else
            putchar(*p);
    }
}

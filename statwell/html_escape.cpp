#include "statwell/html_escape.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"

// For each byte, the entity that stands for it, or null for a byte that
// goes out as it is. A table, since every byte of every cell is looked up.
struct EntityTable {
    const char *entity[256];
    unsigned char length[256];
};

// Bytes index the table as unsigned char, as every lookup does.
static constexpr void set_entity(EntityTable &table, unsigned char byte, const char *entity, unsigned char length)
{
    table.entity[byte] = entity;
    table.length[byte] = length;
}

static constexpr EntityTable make_entity_table()
{
    EntityTable table{};
    set_entity(table, '&', "&amp;", 5);
    set_entity(table, '<', "&lt;", 4);
    set_entity(table, '>', "&gt;", 4);
    set_entity(table, '"', "&quot;", 6);
    set_entity(table, '\'', "&#39;", 5);
    return table;
}

static constexpr EntityTable entities = make_entity_table();

int html_escape_at(char *destination, size_t size, size_t *used, const char *text)
{
    size_t at = *used;
    int fitted = 1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    for (; *p != '\0'; p++) {
        const char *entity = entities.entity[*p];
        if (entity == nullptr) {
            if (at + 1 >= size) {
                fitted = 0;
                break;
            }
            destination[at++] = static_cast<char>(*p);
        } else {
            size_t length = entities.length[*p];
            if (at + length >= size) {
                fitted = 0;
                break;
            }
            memcpy(destination + at, entity, length);
            at += length;
        }
    }
    destination[at] = '\0';
    *used = at;
    return fitted;
}

int html_escape_append(char *destination, size_t size, const char *text)
{
    if (size == 0 || destination == nullptr)
        return text == nullptr || text[0] == '\0';
    size_t used = 0;
    if (!text_end(destination, size, &used))
        return 0;
    return html_escape_at(destination, size, &used, text);
}

void print_escaped(const char *text)
{
    if (text == nullptr)
        return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (; *p != '\0'; p++) {
        const char *entity = entities.entity[*p];
        if (entity)
            fputs(entity, stdout);
        else
            putchar(*p);
    }
}

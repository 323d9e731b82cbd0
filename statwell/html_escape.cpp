#include "statwell/html_escape.h"

#include <cstdio>
#include <cstring>

// For each byte, the entity that stands for it, or null for a byte that
// goes out as it is. A table, since every byte of every cell is looked up.
struct EntityTable {
    const char *entity[256];
    unsigned char length[256];
};

// Sets the entity of one byte, indexed as unsigned char like every lookup.
static constexpr void set_entity(EntityTable *table, char c, const char *entity, unsigned char length)
{
    table->entity[static_cast<unsigned char>(c)] = entity;
    table->length[static_cast<unsigned char>(c)] = length;
}

static constexpr EntityTable make_entity_table()
{
    EntityTable table{};
    set_entity(&table, '&', "&amp;", 5);
    set_entity(&table, '<', "&lt;", 4);
    set_entity(&table, '>', "&gt;", 4);
    set_entity(&table, '"', "&quot;", 6);
    set_entity(&table, '\'', "&#39;", 5);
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

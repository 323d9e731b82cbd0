#include "statwell/pages/html_escape.h"

#include <cstring>

namespace {

// For each byte, the entity that stands for it, or null for a byte that
// goes out as it is. A table, since every byte of every cell is looked up.
struct EntityTable {
    const char *entity[256];
    unsigned char length[256];
};

// Sets the entity of one byte, indexed as unsigned char like every lookup.
constexpr void set_entity(EntityTable *table, char c, const char *entity, unsigned char length)
{
    table->entity[static_cast<unsigned char>(c)] = entity;
    table->length[static_cast<unsigned char>(c)] = length;
}

constexpr EntityTable make_entity_table()
{
    EntityTable table{};
    set_entity(&table, '&', "&amp;", 5);
    set_entity(&table, '<', "&lt;", 4);
    set_entity(&table, '>', "&gt;", 4);
    set_entity(&table, '"', "&quot;", 6);
    set_entity(&table, '\'', "&#39;", 5);
    return table;
}

constexpr EntityTable entities = make_entity_table();

// Whether the table has an entity for the bytes of html_special_chars and
// for no other byte, none longer than html_longest_entity, so that the
// header never disagrees with the table.
constexpr bool entities_match_special_chars()
{
    int count = 0;
    for (int c = 0; c < 256; c++)
        count += entities.entity[c] != nullptr;
    for (const char *c = html_special_chars; *c != '\0'; c++)
        if (entities.entity[static_cast<unsigned char>(*c)] == nullptr)
            return false;
    for (int c = 0; c < 256; c++)
        if (entities.length[c] > html_longest_entity)
            return false;
    return count == static_cast<int>(sizeof html_special_chars) - 1;
}

}  // namespace
static_assert(entities_match_special_chars(), "html_special_chars and html_longest_entity tell the entities");

int html_escape_at(char *destination, size_t size, size_t *used, const char *text)
{
    if (text == nullptr)
        text = "";
    return html_escape_bytes(destination, size, used, text, strlen(text));
}

int html_escape_bytes(char *destination, size_t size, size_t *used, const char *text, size_t length)
{
    size_t at = *used;
    int fitted = 1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    for (; p != end; p++) {
        const char *entity = entities.entity[*p];
        if (entity == nullptr) {
            if (at + 1 >= size) {
                fitted = 0;
                break;
            }
            destination[at++] = static_cast<char>(*p);
        } else {
            size_t entity_length = entities.length[*p];
            if (at + entity_length >= size) {
                fitted = 0;
                break;
            }
            memcpy(destination + at, entity, entity_length);
            at += entity_length;
        }
    }
    destination[at] = '\0';
    *used = at;
    return fitted;
}

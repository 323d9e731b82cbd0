// The chained hash table of password-file entries.
#include "plugins/passfold/user_table.h"

#include "common/memory.h"

unsigned string_hash(const char *text, unsigned bucket_count)
{
    uint32_t h = 0;
    uint32_t n = 0;
    for (const char *p = text; *p != '\0'; p++) {
        // A negative byte converts to its 32-bit two's complement pattern.
        int32_t c = static_cast<signed char>(*p);
        h ^= static_cast<uint32_t>(c) * 271u;
        n++;
    }
    h ^= n * 271u;
    return h % bucket_count;
}

UserTable *user_table_create(UserCompare compare, unsigned bucket_count, UserHash hash_function)
{
    UserTable *table = static_cast<UserTable *>(xcalloc(1, sizeof(UserTable)));
    table->size = bucket_count > 0 ? bucket_count : 1;
    table->buckets = static_cast<UserEntry **>(xcalloc(static_cast<int>(table->size), sizeof(UserEntry *)));
    table->compare = compare;
    table->hash_function = hash_function;
    table->current_slot = 0;
    table->next_entry = nullptr;
    return table;
}

void user_table_insert(UserTable *table, UserEntry *entry)
{
    unsigned index = table->hash_function(entry->user, table->size);
    entry->next = table->buckets[index];
    table->buckets[index] = entry;
    table->count++;
}

UserEntry *user_table_find(const UserTable *table, const char *key)
{
    unsigned index = table->hash_function(key, table->size);
    for (UserEntry *entry = table->buckets[index]; entry != nullptr; entry = entry->next) {
        if (table->compare(entry->user, key) == 0)
            return entry;
    }
    return nullptr;
}

namespace {

// Moves the walk cursor to the head of the first non-empty bucket from
// current_slot on; next_entry stays null past the last bucket.
void seek_nonempty_bucket(UserTable *table)
{
    table->next_entry = nullptr;
    while (table->current_slot < table->size) {
        table->next_entry = table->buckets[table->current_slot];
        if (table->next_entry != nullptr)
            return;
        table->current_slot++;
    }
}

// Yields the cursor's entry and moves on, or null at the end of the walk.
UserEntry *walk_next(UserTable *table)
{
    UserEntry *entry = table->next_entry;
    if (entry == nullptr)
        return nullptr;
    table->next_entry = entry->next;
    if (table->next_entry == nullptr) {
        table->current_slot++;
        seek_nonempty_bucket(table);
    }
    return entry;
}

} // namespace

void user_table_release_entries(UserTable *table, void (*release)(UserEntry *entry))
{
    // Gather first: releasing while walking would free the links the walk follows.
    UserEntry **gathered = static_cast<UserEntry **>(xcalloc(table->count, sizeof(UserEntry *)));
    int32_t found = 0;
    table->current_slot = 0;
    seek_nonempty_bucket(table);
    while (found < table->count) {
        UserEntry *entry = walk_next(table);
        if (entry == nullptr)
            break;
        gathered[found++] = entry;
    }
    for (int32_t i = 0; i < found; i++)
        release(gathered[i]);
    xrelease(gathered);
}

void user_table_release(UserTable *table, void (*release)(UserEntry *entry))
{
    user_table_release_entries(table, release);
    xrelease(table->buckets);
    xrelease(table);
}

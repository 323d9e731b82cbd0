// A chained hash table of password-file entries keyed by user name.
// Entries go to the head of their bucket's chain, so among equal keys the
// one inserted last is found. The table never copies or releases entries on
// its own: user_table_release_entries hands each one to the caller.
#ifndef PLUGINS_PASSFOLD_USER_TABLE_H
#define PLUGINS_PASSFOLD_USER_TABLE_H

#include <cstdint>

// One line of the password file; the table that holds it owns it.
struct UserEntry {
    char *user;
    UserEntry *next;
    char *hash;
};

typedef int (*UserCompare)(const char *a, const char *b);
typedef unsigned (*UserHash)(const char *key, unsigned bucket_count);

struct UserTable {
    UserEntry **buckets;
    UserCompare compare;
    UserHash hash_function;
    uint32_t size;
    // Walk cursor of user_table_release_entries.
    uint32_t current_slot;
    UserEntry *next_entry;
    int32_t count;
};

// Bucket index below bucket_count: each character, taken as a signed byte
// and multiplied by 271, is XORed into a 32-bit value, and so is the length
// times 271. Bytes of 128 and more therefore count as negative.
unsigned string_hash(const char *text, unsigned bucket_count);

// A new empty table of bucket_count buckets (at least one).
UserTable *user_table_create(UserCompare compare, unsigned bucket_count, UserHash hash_function);
// Adds entry at the head of its chain; the table now holds it.
void user_table_insert(UserTable *table, UserEntry *entry);
// The entry inserted last whose user equals key, or null.
UserEntry *user_table_find(const UserTable *table, const char *key);
// Calls release once for every entry; the chains are left dangling, so the
// table must be released next or not used again.
void user_table_release_entries(UserTable *table, void (*release)(UserEntry *entry));
// Releases every entry with release, then the buckets and the table record.
void user_table_release(UserTable *table, void (*release)(UserEntry *entry));

#endif

// The table of password-file users, keyed by name. A name's bucket is
// string_hash over the table's bucket count; within a bucket the users are
// kept sorted by the top bits of a second, well-mixed hash of the name, so a
// lookup looks at the few entries whose top bits agree and compares only the
// names whose two hashes both agree, however many names share the bucket.
// Among users of the same name, the one listed last is found. A table is
// one block, names and hashes included, built whole from the packed texts
// of a load.
#ifndef PLUGINS_PASSFOLD_USER_TABLE_H
#define PLUGINS_PASSFOLD_USER_TABLE_H

#include <cstddef>
#include <cstdint>

// One user: the second hash of the name, and the offset in the table's text
// of the name, whose terminator the stored hash follows.
struct UserEntry {
    uint32_t check;
    uint32_t text;
};

struct UserTable {
    // Number of buckets.
    uint32_t size;
    // Number of users.
    uint32_t count;
    // Bucket b holds entries bucket_start[b] to bucket_start[b + 1] - 1.
    uint32_t *bucket_start;
    UserEntry *entries;
    char *text;
    // Bytes of the packed texts.
    size_t text_bytes;
};

// Bucket index below bucket_count: each character, taken as a signed byte
// and multiplied by 271, is XORed into a 32-bit value, and so is the length
// times 271. Bytes of 128 and more therefore count as negative.
unsigned string_hash(const char *text, unsigned bucket_count);

// A new table of bucket_count buckets (at least one) from count users packed
// in pairs as "name\0hash\0" in file order, bytes in all (below 4 GiB); the
// table copies them.
UserTable *user_table_build(const char *packed, size_t bytes, uint32_t count, unsigned bucket_count);
// The stored hash of the user listed last under name, or null; it lives as
// long as the table.
const char *user_table_find(const UserTable *table, const char *name);
// Bytes the table takes, for the benchmark's figure per user.
size_t user_table_bytes(const UserTable *table);
// Releases the table with its names and hashes.
void user_table_release(UserTable *table);

#endif

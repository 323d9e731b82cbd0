// The table of password-file users: buckets of entries sorted by a second
// hash, in one block with the texts.
#include "plugins/passfold/user_table.h"

#include <algorithm>
#include <cstring>

#include "common/memory.h"

namespace {

// string_hash before its reduction to a bucket; stores the text's length.
inline uint32_t string_hash_value(const char *text, size_t *length)
{
    uint32_t h = 0;
    const char *p = text;
    for (; *p != '\0'; p++) {
        // A negative byte converts to its 32-bit two's complement pattern.
        int32_t c = static_cast<signed char>(*p);
        h ^= static_cast<uint32_t>(c) * 271u;
    }
    size_t n = static_cast<size_t>(p - text);
    *length = n;
    return h ^ static_cast<uint32_t>(n) * 271u;
}

// The second hash, of the length bytes at text: eight bytes at a time, each
// step a multiply and a fold, with a final mix so that names alike but for
// their last digits spread over the whole 32 bits. Kept in memory only, so
// the order of the bytes within a word does not matter.
inline uint32_t check_hash(const char *text, size_t length)
{
    uint64_t h = 0x9e3779b97f4a7c15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    uint64_t rest = 0;
    for (; i < length; i++)
        rest = rest << 8 | static_cast<unsigned char>(text[i]);
    h = (h ^ rest) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

// Within a bucket, entries are in the order of the top 12 bits of their
// check, and in file order among equal ones.
inline uint32_t check_order(uint32_t check)
{
    return check >> 20;
}
const uint32_t check_orders = 1u << 12;

size_t table_bytes(uint32_t size, uint32_t count, size_t text_bytes)
{
    return sizeof(UserTable) + (size_t(size) + 1) * sizeof(uint32_t) + size_t(count) * sizeof(UserEntry) + text_bytes;
}

// An entry on its way into the table, with its bucket.
struct PlacedEntry {
    uint32_t bucket;
    UserEntry entry;
};

} // namespace

unsigned string_hash(const char *text, unsigned bucket_count)
{
    size_t length = 0;
    return string_hash_value(text, &length) % bucket_count;
}

UserTable *user_table_build(const char *packed, size_t bytes, uint32_t count, unsigned bucket_count)
{
    uint32_t size = bucket_count > 0 ? bucket_count : 1;
    // One block: the record, the bucket starts, the entries, the texts. Each
    // part's size is a multiple of four bytes up to the texts.
    static_assert(sizeof(UserTable) % alignof(UserEntry) == 0 && sizeof(UserEntry) % sizeof(uint32_t) == 0,
                  "the parts of the block stay aligned");
    char *block = static_cast<char *>(xmalloc(table_bytes(size, count, bytes)));
    UserTable *table = reinterpret_cast<UserTable *>(block);
    table->size = size;
    table->count = count;
    table->bucket_start = reinterpret_cast<uint32_t *>(block + sizeof(UserTable));
    table->entries = reinterpret_cast<UserEntry *>(table->bucket_start + size + 1);
    table->text = reinterpret_cast<char *>(table->entries + count);
    table->text_bytes = bytes;
    if (bytes > 0)
        memcpy(table->text, packed, bytes);
    uint32_t *start = table->bucket_start;
    memset(start, 0, (size_t(size) + 1) * sizeof(uint32_t));
    if (count == 0)
        return table;

    // Two stable counting sorts: by check order, then by bucket, which
    // leaves each bucket in check order and file order within it.
    PlacedEntry *in_file_order = static_cast<PlacedEntry *>(xmalloc(count * sizeof(PlacedEntry)));
    PlacedEntry *in_check_order = static_cast<PlacedEntry *>(xmalloc(count * sizeof(PlacedEntry)));
    uint32_t *order_start = static_cast<uint32_t *>(xcalloc(static_cast<int>(check_orders) + 1, sizeof(uint32_t)));
    const char *name = table->text;
    for (uint32_t i = 0; i < count; i++) {
        size_t name_length = 0;
        PlacedEntry &placed = in_file_order[i];
        placed.bucket = string_hash_value(name, &name_length) % size;
        placed.entry.check = check_hash(name, name_length);
        placed.entry.text = static_cast<uint32_t>(name - table->text);
        order_start[check_order(placed.entry.check) + 1]++;
        start[placed.bucket + 1]++;
        name += name_length + 1;
        name += strlen(name) + 1;
    }
    for (uint32_t o = 0; o < check_orders; o++)
        order_start[o + 1] += order_start[o];
    for (uint32_t i = 0; i < count; i++)
        in_check_order[order_start[check_order(in_file_order[i].entry.check)]++] = in_file_order[i];
    for (uint32_t b = 0; b < size; b++)
        start[b + 1] += start[b];
    // start[b] serves as bucket b's fill cursor and ends at the start of
    // bucket b + 1; the starts are moved back after.
    for (uint32_t i = 0; i < count; i++)
        table->entries[start[in_check_order[i].bucket]++] = in_check_order[i].entry;
    for (uint32_t b = size; b > 0; b--)
        start[b] = start[b - 1];
    start[0] = 0;
    xrelease(order_start);
    xrelease(in_check_order);
    xrelease(in_file_order);
    return table;
}

const char *user_table_find(const UserTable *table, const char *name)
{
    size_t name_length = 0;
    unsigned b = string_hash_value(name, &name_length) % table->size;
    const UserEntry *first = table->entries + table->bucket_start[b];
    const UserEntry *end = table->entries + table->bucket_start[b + 1];
    uint32_t check = check_hash(name, name_length);
    uint32_t order = check_order(check);
    const UserEntry *entry =
        std::lower_bound(first, end, order, [](const UserEntry &e, uint32_t o) { return check_order(e.check) < o; });
    const char *found = nullptr;
    for (; entry != end && check_order(entry->check) == order; entry++) {
        const char *stored = table->text + entry->text;
        if (entry->check == check && strcmp(stored, name) == 0)
            found = stored;
    }
    return found != nullptr ? found + name_length + 1 : nullptr;
}

size_t user_table_bytes(const UserTable *table)
{
    return table_bytes(table->size, table->count, table->text_bytes);
}

void user_table_release(UserTable *table)
{
    xrelease(table);
}

// Tests of the user table: the bucket hash's worked values, lookup order
// among equal keys, and the release walk over chains and empty buckets.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>

#include "common/memory.h"
#include "plugins/passfold/user_table.h"

namespace {

UserEntry *new_entry(const char *user, const char *hash)
{
    UserEntry *entry = static_cast<UserEntry *>(xmalloc(sizeof(UserEntry)));
    entry->user = xstrdup(user);
    entry->hash = xstrdup(hash);
    entry->next = nullptr;
    return entry;
}

std::map<std::string, int> released;

void count_and_release(UserEntry *entry)
{
    released[std::string(entry->user) + "=" + entry->hash]++;
    xrelease(entry->user);
    xrelease(entry->hash);
    xrelease(entry);
}

int compare(const char *a, const char *b)
{
    return strcmp(a, b);
}

// Puts every key in bucket 0 or 2 of 4, so chains and empty buckets mix.
unsigned two_buckets(const char *key, unsigned)
{
    return (key[0] & 1) ? 2 : 0;
}

} // namespace

TEST(StringHash, WorkedValues)
{
    EXPECT_EQ(string_hash("abc", 7921), 3614u);
    EXPECT_EQ(string_hash("abc", UINT_MAX), 27377u);
    // The byte E9 counts as -23: bucket 4504, not the 32 of an unsigned reading.
    EXPECT_EQ(string_hash("\xe9", 7921), 4504u);
    EXPECT_EQ(string_hash("\xe9", UINT_MAX), 4294960808u);
    EXPECT_EQ(string_hash("", 7921), 0u);
}

TEST(UserTable, FindsTheEntryInsertedLastAmongEqualKeys)
{
    UserTable *table = user_table_create(compare, 7921, string_hash);
    EXPECT_EQ(user_table_find(table, "alice"), nullptr);
    user_table_insert(table, new_entry("alice", "first"));
    user_table_insert(table, new_entry("Alice", "capital"));
    user_table_insert(table, new_entry("alice", "second"));
    ASSERT_NE(user_table_find(table, "alice"), nullptr);
    EXPECT_STREQ(user_table_find(table, "alice")->hash, "second");
    EXPECT_STREQ(user_table_find(table, "Alice")->hash, "capital");
    EXPECT_EQ(user_table_find(table, "ALICE"), nullptr);
    EXPECT_EQ(user_table_find(table, "alic"), nullptr);
    EXPECT_EQ(table->count, 3);
    released.clear();
    user_table_release(table, count_and_release);
    EXPECT_EQ(released.size(), 3u);
}

TEST(UserTable, ReleaseVisitsEveryEntryOnce)
{
    struct Case {
        const char *tag;
        unsigned buckets;
        UserHash hash;
        int entries;
    } cases[] = {
        {"chains between empty buckets", 4, two_buckets, 9},
        {"one bucket", 1, string_hash, 5},
        {"spread over many buckets", 7921, string_hash, 300},
        {"empty table", 7921, string_hash, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        UserTable *table = user_table_create(compare, c.buckets, c.hash);
        for (int i = 0; i < c.entries; i++)
            user_table_insert(table, new_entry(("user" + std::to_string(i)).c_str(), "h"));
        for (int i = 0; i < c.entries; i++)
            ASSERT_NE(user_table_find(table, ("user" + std::to_string(i)).c_str()), nullptr);
        released.clear();
        user_table_release(table, count_and_release);
        EXPECT_EQ(released.size(), static_cast<size_t>(c.entries));
        for (const auto &r : released)
            EXPECT_EQ(r.second, 1) << r.first;
    }
}

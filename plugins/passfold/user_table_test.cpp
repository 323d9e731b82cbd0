// Tests of the user table: the bucket hash's worked values, the user listed
// last winning among equal names, and lookups in buckets crowded with names
// alike but for their digits, the table's own worst case.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "plugins/passfold/user_table.h"

namespace {

// The packed "name\0hash\0" pairs of a list of users, in order.
std::string pack(const std::vector<std::pair<std::string, std::string>> &users)
{
    std::string packed;
    for (const auto &user : users)
        packed += user.first + '\0' + user.second + '\0';
    return packed;
}

UserTable *build(const std::vector<std::pair<std::string, std::string>> &users, unsigned buckets)
{
    std::string packed = pack(users);
    return user_table_build(packed.data(), packed.size(), static_cast<uint32_t>(users.size()), buckets);
}

const char *found(const UserTable *table, const char *name)
{
    const char *hash = user_table_find(table, name);
    return hash != nullptr ? hash : "(none)";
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

TEST(UserTable, FindsTheUserListedLastAmongEqualNames)
{
    struct Case {
        const char *tag;
        unsigned buckets;
    } cases[] = {{"the table's buckets", 7921}, {"one bucket for all", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        UserTable *table = build({{"alice", "first"},
                                  {"Alice", "capital"},
                                  {"bob", "b"},
                                  {"alice", "second"},
                                  {"", "empty name"},
                                  {"alice", "third"}},
                                 c.buckets);
        EXPECT_STREQ(found(table, "alice"), "third");
        EXPECT_STREQ(found(table, "Alice"), "capital");
        EXPECT_STREQ(found(table, "bob"), "b");
        EXPECT_STREQ(found(table, ""), "empty name");
        EXPECT_STREQ(found(table, "ALICE"), "(none)");
        EXPECT_STREQ(found(table, "alic"), "(none)");
        EXPECT_STREQ(found(table, "alicex"), "(none)");
        EXPECT_EQ(table->count, 6u);
        user_table_release(table);
    }
}

TEST(UserTable, EmptyTableFindsNobody)
{
    UserTable *table = user_table_build("", 0, 0, 7921);
    EXPECT_EQ(user_table_find(table, "alice"), nullptr);
    EXPECT_EQ(user_table_find(table, ""), nullptr);
    user_table_release(table);
}

// Names like user0 ... user29999 share few buckets under string_hash, many
// hundreds to a bucket; every one is found with its own hash, and names
// next to them are not found.
TEST(UserTable, CrowdedBucketsFindEveryName)
{
    const int users = 30000;
    std::vector<std::pair<std::string, std::string>> list;
    for (int i = 0; i < users; i++)
        list.push_back({"user" + std::to_string(i), "h" + std::to_string(i)});
    // A second line for some names: the later one counts.
    for (int i = 0; i < users; i += 97)
        list.push_back({"user" + std::to_string(i), "again" + std::to_string(i)});
    UserTable *table = build(list, 7921);

    uint32_t largest = 0;
    for (uint32_t b = 0; b < table->size; b++)
        largest = std::max(largest, table->bucket_start[b + 1] - table->bucket_start[b]);
    EXPECT_GT(largest, 200u) << "the fixture no longer crowds the buckets";

    for (int i = 0; i < users; i++) {
        std::string name = "user" + std::to_string(i);
        std::string expected = (i % 97 == 0 ? "again" : "h") + std::to_string(i);
        ASSERT_STREQ(found(table, name.c_str()), expected.c_str()) << name;
        ASSERT_EQ(user_table_find(table, ("user" + std::to_string(users + i)).c_str()), nullptr);
    }
    user_table_release(table);
}

// Tests of what a subtree search's answer means (directory_search.h), over
// the fake directory layer's raw answers.
#include <gtest/gtest.h>

#include <string>

#include "plugins/dirbind/directory_search.h"
#include "plugins/dirbind/fake_directory.h"

TEST(DirectorySearch, OneEntryOrNone)
{
    const std::string long_dn = "uid=" + std::string(300, 'x') + ",o=example";
    const struct {
        const char *tag;
        DirectorySearchStatus status;
        int entries;
        std::string dn;
        int readable;
        size_t room;
        int found;
        std::string copied;
    } cases[] = {
        {"one entry", directory_search_done, 1, "uid=a,o=example", 1, 256, directory_found_one, "uid=a,o=example"},
        {"none", directory_search_done, 0, "", 1, 256, directory_found_none, ""},
        {"two: not unique", directory_search_done, 2, "uid=a,o=example", 1, 256, directory_found_many, ""},
        {"more than the limit", directory_search_size_exceeded, 0, "", 1, 256, directory_found_many, ""},
        {"an error", directory_search_error, 0, "", 1, 256, directory_search_failed, ""},
        {"a DN that cannot be read", directory_search_done, 1, "uid=a,o=example", 0, 256, directory_search_failed, ""},
        {"a DN that just fits", directory_search_done, 1, "uid=abc", 1, 8, directory_found_one, "uid=abc"},
        {"a DN one byte too long", directory_search_done, 1, "uid=abcd", 1, 8, directory_search_failed, ""},
        {"a DN far too long", directory_search_done, 1, long_dn, 1, 256, directory_search_failed, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        search_status = c.status;
        search_entries = c.entries;
        found_dn = c.dn;
        found_dn_readable = c.readable;
        lost_after = "";
        events.clear();
        DirectoryLink link = {nullptr};
        char dn[256] = "left over";
        EXPECT_EQ(directory_find_entry(&link, "o=example", "(uid=a)", dn, c.room), c.found);
        EXPECT_EQ(std::string(dn), c.copied);
        EXPECT_EQ(events, std::vector<std::string>{"search o=example (uid=a)"});
    }
    fake_search_finds(directory_found_one);
    found_dn = "uid=found,ou=unit,o=example";
}

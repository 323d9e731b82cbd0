// Tests of the escaping of a user name in a search filter, and of the
// filter built from the configured one.
#include <gtest/gtest.h>

#include <string>

#include "plugins/dirbind/filter_escape.h"

TEST(FilterEscape, Table)
{
    struct Case {
        const char *tag;
        const char *value;
        const char *expected;
    } cases[] = {
        {"plain", "alice", "alice"},
        {"asterisk", "al*", "al\\2a"},
        {"parentheses", "a)(uid=*", "a\\29\\28uid=\\2a"},
        {"backslash", "a\\b", "a\\5cb"},
        {"UTF-8 bytes", "j\xc3\xb6rg", "j\\c3\\b6rg"},
        {"DN specials stay", "a,b+c=d", "a,b+c=d"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char out[64] = "";
        EXPECT_EQ(filter_escape_value_append(out, sizeof out, c.value), 1);
        EXPECT_STREQ(out, c.expected);
    }
    char cut[6] = "ab";
    EXPECT_EQ(filter_escape_value_append(cut, sizeof cut, "c*"), 0);
    EXPECT_STREQ(cut, "abc");  // "\2a" did not fit whole, so none of it went in
}

TEST(FilterEscape, EveryPlaceholderTakesTheEscapedName)
{
    char filter[search_filter_size];
    ASSERT_EQ(build_search_filter(filter, sizeof filter, "(|(uid=%s)(mail=%s))", "a*"), 1);
    EXPECT_STREQ(filter, "(|(uid=a\\2a)(mail=a\\2a))");
    ASSERT_EQ(build_search_filter(filter, sizeof filter, "(cn=100%)(uid=%s)", "%s"), 1);
    EXPECT_STREQ(filter, "(cn=100%)(uid=%s)");  // the name is not read again

    std::string name(400, '*');  // escaped, 1200 bytes
    EXPECT_EQ(build_search_filter(filter, sizeof filter, "(uid=%s)", name.c_str()), 0);
    EXPECT_STREQ(filter, "");
    char small[10];
    EXPECT_EQ(build_search_filter(small, sizeof small, "(sAMAccountName=%s)", "a"), 0);
    EXPECT_STREQ(small, "");
}

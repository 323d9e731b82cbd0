// Tests of the escaping of a user name as a DN attribute value.
#include <gtest/gtest.h>

#include "plugins/dirbind/dn_escape.h"

TEST(DnEscape, Table)
{
    struct Case {
        const char *tag;
        const char *value;
        const char *expected;
    } cases[] = {
        {"plain", "alice", "alice"},
        {"empty", "", ""},
        {"quotation mark", "a\"b", "a\\\"b"},
        {"plus", "a+b", "a\\+b"},
        {"comma", "a,b", "a\\,b"},
        {"semicolon", "a;b", "a\\;b"},
        {"less-than", "a<b", "a\\<b"},
        {"greater-than", "a>b", "a\\>b"},
        {"backslash", "a\\b", "a\\\\b"},
        {"all specials in a row", "\"+,;<>\\", "\\\"\\+\\,\\;\\<\\>\\\\"},
        {"leading blank", " a", "\\ a"},
        {"leading number sign", "#a", "\\#a"},
        {"number sign inside stays", "a#b", "a#b"},
        {"trailing blank", "a ", "a\\ "},
        {"inner blank stays", "a b", "a b"},
        {"one blank", " ", "\\ "},
        {"only blanks", "   ", "\\  \\ "},
        {"number sign and trailing blank", "# ", "\\#\\ "},
        {"equals sign stays", "a=b", "a=b"},
        {"line feed and carriage return", "a\r\nb", "a\\0D\\0Ab"},
        {"tab, unit separator, delete", "\t\x1f\x7f", "\\09\\1F\\7F"},
        {"UTF-8 passes", "j\xc3\xb6rg", "j\xc3\xb6rg"},
        {"injection attempt", "alice, ou=people", "alice\\, ou=people"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char out[64] = "";
        EXPECT_EQ(dn_escape_value_append(out, sizeof out, c.value), 1);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(DnEscape, AppendsAndNeverSplitsAnEscapeWhenCut)
{
    char out[6] = "x=";
    EXPECT_EQ(dn_escape_value_append(out, sizeof out, "ab,c"), 0);
    EXPECT_STREQ(out, "x=ab");  // "\," did not fit whole, so neither half went in
    char exact[7] = "x=";
    EXPECT_EQ(dn_escape_value_append(exact, sizeof exact, "ab,"), 1);
    EXPECT_STREQ(exact, "x=ab\\,");
    char hex[6] = "x=";
    EXPECT_EQ(dn_escape_value_append(hex, sizeof hex, "a\n"), 0);
    EXPECT_STREQ(hex, "x=a");
}

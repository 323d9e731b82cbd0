// The one HTML escaper, into a bounded buffer and onto standard output.
#include <gtest/gtest.h>

#include <cstring>

#include "statwell/html_escape.h"
#include "statwell/tests/test_support.h"

TEST(HtmlEscape, EscapesTheFiveCharacters)
{
    char buffer[64] = "x=";
    size_t used = 2;
    EXPECT_EQ(html_escape_at(buffer, sizeof buffer, &used, "<a href=\"j\">&'</a>"), 1);
    EXPECT_STREQ(buffer, "x=&lt;a href=&quot;j&quot;&gt;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(used, strlen(buffer));
    EXPECT_EQ(captured_output([] { print_escaped("<b>&\"'\xc3\xa9"); }), "&lt;b&gt;&amp;&quot;&#39;\xc3\xa9");
    EXPECT_EQ(captured_output([] { print_escaped(nullptr); }), "");
}

TEST(HtmlEscape, CutsOnlyBetweenWholeEntities)
{
    // The size counts the terminator: "&amp;" needs 6. In "ab<cd" the entity would need 7 of the 6
    // bytes, and output ends there; the c is not written although it would fit.
    struct Case {
        const char *tag;
        size_t size;
        const char *text;
        const char *expected;
        int fitted;
    } cases[] = {
        {"fits exactly", 6, "&", "&amp;", 1},
        {"entity one byte short is left out", 5, "&", "", 0},
        {"plain characters up to the end", 4, "abcdef", "abc", 0},
        {"entity after plain text", 6, "ab<cd", "ab", 0},
        {"null text", 4, nullptr, "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char buffer[32];
        // The filler makes a write behind the given size visible, since the real buffer is larger
        // than any size in the table.
        memset(buffer, '#', sizeof buffer);
        buffer[0] = '\0';
        size_t used = 0;
        EXPECT_EQ(html_escape_at(buffer, c.size, &used, c.text), c.fitted);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(used, strlen(c.expected));
        EXPECT_EQ(buffer[c.size], '#') << "written past the size";
    }
}

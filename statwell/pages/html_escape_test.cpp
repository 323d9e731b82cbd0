// The one HTML escaper, into a bounded buffer and into the page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statwell/pages/html_escape.h"
#include "statwell/pages/page_output.h"
#include "statwell/tests/test_support.h"

TEST(HtmlEscape, EscapesTheFiveCharacters)
{
    char buffer[64] = "x=";
    // Starting at 2 checks that the text is appended after "x=" and that the position counts from
    // the start of the buffer.
    size_t used = 2;
    EXPECT_EQ(html_escape_at(buffer, sizeof buffer, &used, "<a href=\"j\">&'</a>"), 1);
    EXPECT_STREQ(buffer, "x=&lt;a href=&quot;j&quot;&gt;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(used, strlen(buffer));
}

TEST(HtmlEscape, IntoThePageInPiecesOfAnyLength)
{
    // The flush belongs inside the capture: text still buffered when it ends would be missing from
    // the result.
    auto escaped = [](const char *text) {
        return captured_output([text] {
            page_output_escaped(text);
            page_output_flush();
        });
    };
    EXPECT_EQ(escaped("<b>&\"'\xc3\xa9"), "&lt;b&gt;&amp;&quot;&#39;\xc3\xa9");
    EXPECT_EQ(escaped(nullptr), "");
    // Longer than one room of the page's buffer, every byte an entity.
    std::string quotes(10000, '"'), entities;
    // Six bytes for each quote make 60000 in all, so a byte lost or repeated between two pieces
    // breaks the comparison.
    for (size_t i = 0; i < quotes.size(); i++)
        entities += "&quot;";
    EXPECT_EQ(escaped(quotes.c_str()), entities);
}

TEST(HtmlEscape, CutsOnlyBetweenWholeEntities)
{
    // The size includes the terminator: "&amp;" needs 6, and at 5 nothing of it is written. In
    // "ab<cd" the entity would need 2 + 4 + 1 bytes, so escaping stops there, and "cd" is not
    // tried either.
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
        // The filler makes a write at or past the given size visible to the last check.
        memset(buffer, '#', sizeof buffer);
        buffer[0] = '\0';
        size_t used = 0;
        EXPECT_EQ(html_escape_at(buffer, c.size, &used, c.text), c.fitted);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(used, strlen(c.expected));
        EXPECT_EQ(buffer[c.size], '#') << "written past the size";
    }
}

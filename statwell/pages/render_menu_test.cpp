// Menu lines as list items, and the field splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statwell/pages/next_field.h"
#include "statwell/pages/render_menu.h"
#include "statwell/tests/test_support.h"

namespace {

// Both links fit the tests' requests (host h, port 1, manager m, token T) and the cgi_path "/s"
// they set. Separators are written &amp; because the links are compared as they stand in an HREF
// attribute.
const char *const link_of_info = "/s?host=h&amp;port=1&amp;user_name=m&amp;operation=info&amp;auth=T";
const char *const link_of_login = "/s?host=h&amp;port=1&amp;user_name=m&amp;operation=authenticate&amp;auth=T";

}  // namespace

TEST(RenderMenuLine, EveryItemKind)
{
    cgi_path = "/s";
    // The two requests differ only in the password, which decides how a protected item is shown:
    // as a plain link with it, or with a link to the login form without it.
    PageRequest *with_password = new_request("h", 1, "", "m", "pw", "T");
    PageRequest *without_password = new_request("h", 1, "", "m", nullptr, "T");
    std::string info = link_of_info;
    // Flags are matched exactly, after the white space around them is trimmed: an empty flag, a
    // missing one and "Protected" all give the ordinary item, and a fourth field is ignored. Only
    // a leading space makes a line an item; a leading tab or other text passes through escaped.
    struct Case {
        const char *tag;
        const char *line;
        PageRequest *request;
        std::string expected;
    } cases[] = {
        {"ordinary", " info\tGeneral Info\tnone\n", with_password,
         "<LI type=\"disk\"><A HREF=\"" + info + "\">General Info</A>\n"},
        {"two fields only: empty flag", " info\tGeneral\n", with_password,
         "<LI type=\"disk\"><A HREF=\"" + info + "\">General</A>\n"},
        {"white space around fields", " info \t  General  \t disabled \r\n", with_password,
         "<LI type=\"circle\">General (disabled)<A HREF=\"" + info + "\">.</A>\n"},
        {"hidden", " info\tGeneral\thidden\n", with_password,
         "<LI type=\"circle\">General (hidden)<A HREF=\"" + info + "\">.</A>\n"},
        {"protected without password", " info\tGeneral\tprotected\n", without_password,
         "<LI type=\"circle\">General (requires <a href=\"" + std::string(link_of_login) +
             "\">authentication</a>)<A HREF=\"" + info + "\">.</A>\n"},
        {"protected with password", " info\tGeneral\tprotected\textra\n", with_password,
         "<LI type=\"square\"><A HREF=\"" + info + "\"><font color=\"#FF0000\">General</font></A>\n"},
        {"capital P is no flag", " info\tGeneral\tProtected\n", without_password,
         "<LI type=\"disk\"><A HREF=\"" + info + "\">General</A>\n"},
        {"line beginning with a tab unchanged", "\tinfo\tGeneral\n", with_password, "\tinfo\tGeneral\n"},
        {"other text unchanged", "Menu:\n", with_password, "Menu:\n"},
        {"empty line unchanged", "", with_password, ""},
        {"hostile label and line escaped", " info\t<script>alert('x')</script> & \"q\"\n", with_password,
         "<LI type=\"disk\"><A HREF=\"" + info +
             "\">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;</A>\n"},
        {"hostile text line escaped", "<img src=x onerror=y>\n", with_password, "&lt;img src=x onerror=y&gt;\n"},
        {"hostile operation name encoded in the link", " \"><x\tL\n", with_password,
         "<LI type=\"disk\"><A HREF=\"/s?host=h&amp;port=1&amp;user_name=m&amp;operation=%22%3E%3Cx&amp;auth=T\">"
         "L</A>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(captured_output([&] { render_menu_line(c.line, c.request); }), c.expected);
    }
}

// A label too long for the item buffer is cut between whole entities, and
// the item still ends with everything that follows the label.
TEST(RenderMenuLine, CutItemEndsWithItsClosingMarkup)
{
    cgi_path = "/s";
    PageRequest *with_password = new_request("h", 1, "", "m", "pw", "T");
    PageRequest *without_password = new_request("h", 1, "", "m", nullptr, "T");
    const std::string info = link_of_info;
    // For each kind, start is what precedes the label and end is what follows it. Both must
    // survive however much of the label is lost.
    const struct {
        const char *tag;
        const char *flag;
        PageRequest *request;
        std::string start, end;
    } kinds[] = {
        {"disk", "", with_password, "<LI type=\"disk\"><A HREF=\"" + info + "\">", "</A>\n"},
        {"square", "protected", with_password, "<LI type=\"square\"><A HREF=\"" + info + "\"><font color=\"#FF0000\">",
         "</font></A>\n"},
        {"disabled", "disabled", with_password, "<LI type=\"circle\">", " (disabled)<A HREF=\"" + info + "\">.</A>\n"},
        {"requires authentication", "protected", without_password, "<LI type=\"circle\">",
         " (requires <a href=\"" + std::string(link_of_login) + "\">authentication</a>)<A HREF=\"" + info +
             "\">.</A>\n"},
    };
    // Both labels overflow the 2048-byte item buffer once escaped: 600 times &lt; is 2400 bytes,
    // and 3000 times &amp; is 15000. The first would still fit unescaped, so it shows that the
    // escaped length is what counts.
    const struct {
        char byte;
        size_t count;
        std::string entity;
    } labels[] = {{'<', 600, "&lt;"}, {'&', 3000, "&amp;"}};
    for (const auto &kind : kinds)
        for (const auto &label : labels) {
            SCOPED_TRACE(std::string(kind.tag) + ", " + std::to_string(label.count) + " " + label.byte);
            std::string line = " info\t" + std::string(label.count, label.byte) + "\t" + kind.flag + "\n";
            std::string item = captured_output([&] { render_menu_line(line.c_str(), kind.request); });
            // The buffer's 2048 bytes less the terminating zero.
            EXPECT_LE(item.size(), 2047u);
            // As much of the label as fits must be kept: the space left over has to be smaller
            // than one entity, so with &lt; the item is at least 2044 bytes long, and with &amp;
            // at least 2043.
            EXPECT_GT(item.size(), 2047u - label.entity.size()) << "cut more than one entity short";
            // An assertion that ends the test, because on a shorter item the unsigned subtractions
            // below would wrap around and substr could throw.
            ASSERT_GE(item.size(), kind.start.size() + kind.end.size());
            EXPECT_EQ(item.substr(0, kind.start.size()), kind.start);
            EXPECT_EQ(item.substr(item.size() - kind.end.size()), kind.end) << "the item lost its closing markup";
            std::string text = item.substr(kind.start.size(), item.size() - kind.start.size() - kind.end.size());
            // Whole entities are added until they are at least as long as the text, so the two are
            // equal only if the text holds no partial entity. A text of &lt;&l would be compared
            // with &lt;&lt; and fail.
            std::string whole;
            while (whole.size() < text.size())
                whole += label.entity;
            EXPECT_EQ(text, whole) << "an entity was cut";
        }
}

TEST(NextField, CutsInPlace)
{
    // A writable array and not a literal, since the splitter cuts the text itself.
    char text[] = "a\t";
    char *cursor = text;
    EXPECT_STREQ(next_field(&cursor, '\t'), "a");
    // After a separator the cursor is not null even if nothing follows, so one more, empty field
    // comes. Taking the last field sets the cursor to null, and further calls keep returning an
    // empty string; render_menu_line relies on this for lines with missing fields.
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(cursor, "");
    EXPECT_STREQ(next_field(&cursor, '\t'), "");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_STREQ(next_field(&cursor, '\t'), "");
    EXPECT_EQ(cursor, nullptr);

    // White space at both ends of a field goes, including \v and \f, but the blank inside "a b"
    // stays.
    char spaced[] = " \v a b \f\t\tc\r\n";
    cursor = spaced;
    EXPECT_STREQ(next_field(&cursor, '\t'), "a b");
    EXPECT_STREQ(next_field(&cursor, '\t'), "") << "two adjacent tabs enclose an empty field";
    EXPECT_STREQ(next_field(&cursor, '\t'), "c") << "the line end is trimmed";
    EXPECT_EQ(cursor, nullptr);
}

// Menu lines as list items, and the field splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statwell/next_field.h"
#include "statwell/render_menu.h"
#include "statwell/tests/test_support.h"

static const char *const link_of_info = "/s?host=h&amp;port=1&amp;user_name=m&amp;operation=info&amp;auth=T";
static const char *const link_of_login = "/s?host=h&amp;port=1&amp;user_name=m&amp;operation=authenticate&amp;auth=T";

TEST(RenderMenuLine, EveryItemKind)
{
    cgi_path = "/s";
    PageRequest *with_password = new_request("h", 1, "", "m", "pw", "T");
    PageRequest *without_password = new_request("h", 1, "", "m", nullptr, "T");
    std::string info = link_of_info;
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

TEST(RenderMenuLine, OverlongItemIsCutBetweenWholeEntities)
{
    cgi_path = "/s";
    PageRequest *request = new_request("h", 1, "", "m", "pw", "T");
    std::string label(3000, '&');
    std::string item = captured_output([&] { render_menu_line((" info\t" + label + "\n").c_str(), request); });
    EXPECT_LE(item.size(), 2047u);
    std::string start = "<LI type=\"disk\"><A HREF=\"" + std::string(link_of_info) + "\">";
    ASSERT_EQ(item.substr(0, start.size()), start);
    EXPECT_EQ((item.size() - start.size()) % 5, 0u) << "an entity was cut";
}

TEST(NextField, CutsInPlace)
{
    char text[] = "a\t";
    char *cursor = text;
    EXPECT_STREQ(next_field(&cursor, '\t'), "a");
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(cursor, "");
    EXPECT_STREQ(next_field(&cursor, '\t'), "");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_STREQ(next_field(&cursor, '\t'), "");
    EXPECT_EQ(cursor, nullptr);

    char spaced[] = " \v a b \f\t\tc\r\n";
    cursor = spaced;
    EXPECT_STREQ(next_field(&cursor, '\t'), "a b");
    EXPECT_STREQ(next_field(&cursor, '\t'), "") << "two adjacent tabs enclose an empty field";
    EXPECT_STREQ(next_field(&cursor, '\t'), "c") << "the line end is trimmed";
    EXPECT_EQ(cursor, nullptr);
}

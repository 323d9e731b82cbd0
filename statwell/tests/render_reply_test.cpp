// The reply state machine over a real socket: the three output shapes,
// status lines, header handling and long lines.
#include <gtest/gtest.h>

#include <string>

#include "statwell/make_link.h"
#include "statwell/render_reply.h"
#include "statwell/run_limits.h"
#include "statwell/tests/test_support.h"

class RenderReply : public FixedRunValues {};

// The lines every passed-through response gets after its "Status:" line.
static const std::string sandbox = "Content-Security-Policy: sandbox\r\nX-Content-Type-Options: nosniff\r\n";

TEST_F(RenderReply, MenuPageShape)
{
    PageRequest *request = new_request("proxy1", 3128, "", "m", "pw", "TOKEN");
    int status = -1;
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\nServer: p\r\ncontent-TYPE: text/plain\r\n"
                                      "WWW-Authenticate: Basic realm=\"x\"\r\n\r\n"
                                      " info\tGeneral\t\n",
                                      request, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page, "Status: 200 200 OK\r\nServer: p\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
                    "Content-Type: text/html; charset=utf-8\r\n\r\n"
                    "<HTML><HEAD><TITLE>Statwell@proxy1: menu</TITLE></HEAD><BODY>\n"
                    "<H2><a href=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=m&amp;"
                    "operation=authenticate&amp;auth=TOKEN\">Cache Manager</a> menu for proxy1:</H2><UL>\n"
                    "<LI type=\"disk\"><A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=m&amp;"
                    "operation=info&amp;auth=TOKEN\">General</A>\n"
                    "</UL>\n" +
                        expected_footer(request));
}

TEST_F(RenderReply, ReportPageShape)
{
    PageRequest *request = new_request("proxy1", 3128, "info", nullptr, nullptr, nullptr);
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nline <1>\na\tb\n", request);
    EXPECT_EQ(page, "Status: 200 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                    "<HTML><HEAD><TITLE>Statwell@proxy1: info</TITLE></HEAD><BODY>\n"
                    "<P><A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=&amp;"
                    "operation=menu&amp;auth=\">Cache Manager menu</A>\n<HR>\n<PRE>\n"
                    "line &lt;1&gt;\n"
                    "</pre><table border=1 cellpadding=2 cellspacing=1>\n"
                    "<tr><th colspan=1 align=\"center\">a</th><th colspan=1 align=\"center\">b</th></tr>\n"
                    "</table></PRE>\n" +
                        expected_footer(request));
}

TEST_F(RenderReply, ChallengesBecome403AndLoseTheirChallengeLines)
{
    for (const char *code : {"401 Unauthorized", "407 Proxy Authentication Required"}) {
        SCOPED_TRACE(code);
        PageRequest *request = new_request("h", 3128, "info", "m", "pw", "TOKEN");
        int status = -1;
        std::string page =
            rendered_reply(std::string("HTTP/1.0 ") + code +
                               "\r\nwww-authenticate: Basic realm=\"a\"\r\nPROXY-AUTHENTICATE: Basic\r\n"
                               "Content-Type: text/html; charset=utf-8\r\n\r\n<p>denied <b></p>\r\nWWW-Authenticate: x\r\n",
                           request, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(page, std::string("Status: 403 ") + code + "\r\n" + sandbox +
                            "Content-Type: text/html; charset=utf-8\r\n\r\n<p>denied <b></p>\r\n");
        EXPECT_EQ(request->passwd, nullptr);
        EXPECT_EQ(request->auth, nullptr);
    }
}

TEST_F(RenderReply, StatusLines)
{
    struct Case {
        const char *tag;
        const char *reply;
        std::string expected_start;
    } cases[] = {
        {"lower case", "http/1.1 200 ok\r\n\r\nx\n", "Status: 200 200 ok\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<HTML>"},
        {"several spaces and a tab", "HTTP/1.0   \t 200 OK\r\n\r\n", "Status: 200 200 OK\r\nContent-Type:"},
        {"other code passes through", "HTTP/1.0 404 Not Found\r\nX: y\r\n\r\nbody\n",
         "Status: 404 404 Not Found\r\n" + sandbox + "X: y\r\n\r\nbody\n"},
        {"no digit: no Status line, pass-through", "HTTP/1.0 OK\r\nX: y\r\n\r\nbody\n",
         sandbox + "X: y\r\n\r\nbody\n"},
        {"not HTTP at all", "ICY 200 OK\r\nX: y\r\n", sandbox + "X: y\r\n"},
        {"no space", "HTTP/1.0\r\nX: y\r\n", sandbox + "X: y\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = new_request("h", 3128, "", nullptr, nullptr, nullptr);
        std::string page = rendered_reply(c.reply, request);
        EXPECT_EQ(page.substr(0, c.expected_start.size()), c.expected_start) << page;
    }
    // Without the 200, nothing of the page frame is added.
    std::string passed = rendered_reply("HTTP/1.0 OK\r\nX: y\r\n\r\nbody\n", new_request("h", 1, "", 0, 0, 0));
    EXPECT_EQ(passed, sandbox + "X: y\r\n\r\nbody\n");
}

TEST_F(RenderReply, HeaderBlockEdges)
{
    // The footer of every case: its Log out link names host h, port 3128.
    const PageRequest *h = new_request("h", 3128, "", nullptr, nullptr, nullptr);
    struct Case {
        const char *tag;
        const char *operation;
        const char *reply;
        std::string expected;
    } cases[] = {
        {"only one Content-Type, right before the blank line", "x",
         "HTTP/1.0 200 OK\r\nContent-type: a\r\nCONTENT-TYPE: b\r\nX-Other: c\r\n\r\n",
         "Status: 200 200 OK\r\nX-Other: c\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</table></PRE>\n" + expected_footer(h)},
        {"a bare line feed ends the block too", "", "HTTP/1.0 200 OK\nX: y\n\n<script>\n",
         "Status: 200 200 OK\nX: y\nContent-Type: text/html; charset=utf-8\r\n\n<HTML><HEAD><TITLE>Statwell@h: menu</TITLE>"},
        {"MENU in capitals is the menu page", "MENU", "HTTP/1.0 200 OK\r\n\r\nplain\n",
         "Status: 200 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<HTML><HEAD><TITLE>Statwell@h: menu</TITLE>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = new_request("h", 3128, c.operation, nullptr, nullptr, nullptr);
        std::string page = rendered_reply(c.reply, request);
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
    }
}

// Whether the output opens with a whole CGI header block, as a web server
// reads one: lines ended by a line feed (a carriage return before it
// allowed), each a "Name: value" field with a name of token characters and
// no other carriage return, then an empty line.
static testing::AssertionResult whole_cgi_header(const std::string &page)
{
    size_t at = 0;
    for (;;) {
        size_t end = page.find('\n', at);
        if (end == std::string::npos)
            return testing::AssertionFailure() << "the header block never ends:\n" << page;
        std::string line = page.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            return testing::AssertionSuccess();
        size_t colon = line.find(':');
        size_t name_end = line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                 "!#$%&'*+-.^_`|~");
        if (colon == std::string::npos || colon == 0 || name_end != colon ||
            line.find_first_of(std::string("\0\r", 2)) != std::string::npos)
            return testing::AssertionFailure() << "not a header line: \"" << line << "\" in\n" << page;
        at = end + 1;
    }
}

TEST_F(RenderReply, HostileRepliesStillGiveAWholeResponse)
{
    using namespace std::string_literals;
    const std::string page_head = "Content-Type: text/html; charset=utf-8\r\n\r\n<HTML><HEAD><TITLE>Statwell@h: ";
    // The footer of every case: its Log out link names host h, port 3128.
    const PageRequest *h = new_request("h", 3128, "", nullptr, nullptr, nullptr);
    struct Case {
        const char *tag;
        const char *operation;
        std::string reply;
        std::string expected;  // the whole output, or its start for a page with a head
    } cases[] = {
        {"body after a bare-line-feed header block is escaped", "info",
         "HTTP/1.0 200 OK\nServer: x\n\n<script>alert(1)</script>\n",
         "Status: 200 200 OK\nServer: x\nContent-Type: text/html; charset=utf-8\r\n\n<HTML>"},
        {"cut inside the header block", "info", "HTTP/1.0 200 OK\r\nServer: x\r\n",
         "Status: 200 200 OK\r\nServer: x\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</table></PRE>\n" + expected_footer(h)},
        {"cut inside a header line", "", "HTTP/1.0 200 OK\r\nX-Cut: ab",
         "Status: 200 200 OK\r\nX-Cut: ab\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</UL>\n" + expected_footer(h)},
        {"only a status line", "", "HTTP/1.0 200 OK\r\n",
         "Status: 200 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</UL>\n" + expected_footer(h)},
        {"status line without a line end", "info", "HTTP/1.0 200 OK",
         "Status: 200 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</table></PRE>\n" + expected_footer(h)},
        {"pass-through cut inside its header block", "info", "HTTP/1.0 404 Not Found\r\nX: y\r\n",
         "Status: 404 404 Not Found\r\n" + sandbox + "X: y\r\n\r\n"},
        {"pass-through of a bare status line", "info", "HTTP/1.0 503 Busy", "Status: 503 503 Busy\r\n" + sandbox + "\r\n"},
        {"pass-through cut inside a header line", "info", "HTTP/1.0 404 No\r\nX: y", "Status: 404 404 No\r\n" + sandbox + "X: y\r\n\r\n"},
        {"unreadable first line and nothing else", "info", "garbage", sandbox + "\r\n"},
        {"NUL in the status code", "info", "HTTP/1.0 2\0" "00 OK\r\nX: y\r\n\r\nbody\n"s, sandbox + "X: y\r\n\r\nbody\n"},
        {"NUL in a header line", "info", "HTTP/1.0 200 OK\r\nX-A: b\0junk\r\n\r\nx\n"s,
         "Status: 200 200 OK\r\nX-A: b\r\n" + page_head + "info</TITLE>"},
        {"NUL in the last header line, cut", "info", "HTTP/1.0 200 OK\r\nX-A: b\0junk"s,
         "Status: 200 200 OK\r\nX-A: b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</table></PRE>\n"},
        {"NUL before a bare line feed", "info", "HTTP/1.0 404 No\r\nX: a\0\n\0\nbody\0x\r\n"s,
         "Status: 404 404 No\r\n" + sandbox + "X: a\n\nbody\r\n"},
        {"status 99 is not a status", "info", "HTTP/1.0 099 Low\r\nX: y\r\n\r\n", sandbox + "X: y\r\n\r\n"},
        {"status 600 is not a status", "info", "HTTP/1.0 600 High\r\nX: y\r\n\r\n", sandbox + "X: y\r\n\r\n"},
        {"status beyond int", "info", "HTTP/1.0 4294967496 OK\r\n\r\nx\n", sandbox + "\r\nx\n"},
        {"status 100 and 599 are statuses", "info", "HTTP/1.0 599 Edge\r\n\r\n", "Status: 599 599 Edge\r\n" + sandbox + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = new_request("h", 3128, c.operation, nullptr, nullptr, nullptr);
        int status = -1;
        std::string page = rendered_reply(c.reply, request, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(whole_cgi_header(page));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(page.find('\0'), std::string::npos);
        EXPECT_EQ(page.find("<script"), std::string::npos);
    }
    EXPECT_EQ(rendered_reply("HTTP/1.0 100 Go\r\n\r\n", new_request("h", 1, "x", 0, 0, 0)),
              "Status: 100 100 Go\r\n" + sandbox + "\r\n");
}

TEST_F(RenderReply, NoLineOfAReplySetsCookiesOrSendsTheBrowserElsewhere)
{
    const std::string steering = "Set-Cookie: a=1\r\nlocation: http://elsewhere.test/\r\nREFRESH: 0;url=/x\r\n"
                                 "Status: 302 Found\r\n";
    const std::string kept = "X-Kept: Set-Cookie: c=3\r\nSet-Cookie2: d\r\nLocations: e\r\n";
    // In a 200 reply, among the header lines only: the report may mention them.
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n" + steering + kept + "\r\nLocation: in the report\n",
                                      new_request("h", 3128, "info", nullptr, nullptr, nullptr));
    std::string expected = "Status: 200 200 OK\r\n" + kept + "Content-Type: text/html; charset=utf-8\r\n\r\n<HTML>";
    EXPECT_EQ(page.substr(0, expected.size()), expected);
    EXPECT_NE(page.find("<PRE>\nLocation: in the report\n"), std::string::npos) << page;
    // In a passed-through reply, anywhere, next to the challenge lines.
    page = rendered_reply("HTTP/1.0 302 Found\r\n" + steering + kept + "WWW-Authenticate: Basic\r\n\r\n<p>\r\n" +
                              steering + "</p>\r\n",
                          new_request("h", 3128, "info", nullptr, nullptr, nullptr));
    EXPECT_EQ(page, "Status: 302 302 Found\r\n" + sandbox + kept + "\r\n<p>\r\n</p>\r\n");
}

TEST_F(RenderReply, OnlyHeaderFieldsStandInAHeaderBlock)
{
    // Lines that are no "name: value" field, and carriage returns inside a
    // line, which lighttpd takes for line breaks.
    const std::string malformed = "Set-Cookie \t: b=2\r\nX Y: z\r\nno colon\r\n: empty name\r\n\tfolded: y\r\n"
                                  "X-A: a\rSet-Cookie: c=1\r\nX-B: b\r\r\n";
    const std::string kept = "X-A: a\r\nX-B: b\r\n";
    struct Case {
        const char *tag;
        std::string reply, expected;
    } cases[] = {
        {"a 200 reply", "HTTP/1.0 200 OK\r\n" + malformed + "\r\nno colon\n",
         "Status: 200 200 OK\r\n" + kept + "Content-Type: text/html; charset=utf-8\r\n\r\n<HTML>"},
        {"a passed-through reply; its body is the proxy's", "HTTP/1.0 404 No\r\n" + malformed + "\r\nno colon\r\r\n",
         "Status: 404 404 No\r\n" + sandbox + kept + "\r\nno colon\r\r\n"},
        {"a carriage return inside the status line", "HTTP/1.0 404 No\rSet-Cookie: d=4\r\n\r\n",
         "Status: 404 404 No\r\n" + sandbox + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0));
        EXPECT_TRUE(whole_cgi_header(page));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(page.find("Set-Cookie"), std::string::npos);
    }
}

TEST_F(RenderReply, ALongLineIsDroppedWhole)
{
    // Each first piece fills the line buffer: 4095 characters.
    const std::string cookie = "Set-Cookie: " + std::string(4083, 'c');
    const std::string location = "Location: " + std::string(4085, 'l');
    const std::string status = "HTTP/1.0 404 " + std::string(4082, 'r');
    struct Case {
        const char *tag;
        std::string reply, expected;
    } cases[] = {
        {"the rest of a dropped header line", "HTTP/1.0 200 OK\r\n" + cookie + "rest=1; Path=/\r\nX: y\r\n\r\n",
         "Status: 200 200 OK\r\nX: y\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</table></PRE>\n"},
        {"a rest of only the line end ends no header block", "HTTP/1.0 404 No\r\n" + location + "\r\nX: y\r\n\r\nb\n",
         "Status: 404 404 No\r\n" + sandbox + "X: y\r\n\r\nb\n"},
        {"the rest of a long status line", status + "tail\r\nX: y\r\n\r\n",
         "Status: 404 404 " + std::string(4082, 'r') + "\r\n" + sandbox + "X: y\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
    }
}

TEST_F(RenderReply, LongLinesArriveInPiecesOf4095)
{
    std::string long_header = "X-Long: " + std::string(4087, 'h');  // 4095 characters
    PageRequest *request = new_request("h", 3128, "", nullptr, nullptr, nullptr);
    // The cut header's rest is exactly "\r\n", which then ends the header
    // block; statwell's own header line still stands on a line of its own.
    std::string page =
        rendered_reply("HTTP/1.0 200 OK\r\n" + long_header + "\r\n" + " op\t" + std::string(5000, 'L') + "\n", request);
    std::string expected = "Status: 200 200 OK\r\n" + long_header + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<HTML>";
    EXPECT_EQ(page.substr(0, expected.size()), expected);
    // A header cut elsewhere gives two header lines: here the second piece
    // is a content-type line of its own, and is dropped as one.
    page =
        rendered_reply("HTTP/1.0 200 OK\r\nX-Long: " + std::string(4087, 'h') + "content-type: text/plain\r\n\r\nx\n",
                       new_request("h", 1, "x", 0, 0, 0));
    expected =
        "Status: 200 200 OK\r\nX-Long: " + std::string(4087, 'h') + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<HTML>";
    EXPECT_EQ(page.substr(0, expected.size()), expected);
    // Passed through, the pieces of a cut line follow each other unbroken.
    std::string longer = "X-Long: " + std::string(4100, 'h');
    page = rendered_reply("HTTP/1.0 404 No\r\n" + longer + "\r\n\r\n", new_request("h", 1, "", 0, 0, 0));
    EXPECT_EQ(page, "Status: 404 404 No\r\n" + sandbox + longer + "\r\n\r\n");
}

TEST_F(RenderReply, LongMenuLineIsItemPlusText)
{
    // A 4095-character menu line: the first piece is an item, the rest of the
    // line, not beginning with a blank, is written as text.
    std::string line = " op\tlabel\t" + std::string(4200, 'x') + "\n";
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\n" + line, new_request("h", 1, "", 0, 0, 0));
    EXPECT_NE(page.find("<LI type=\"disk\">"), std::string::npos);
    EXPECT_NE(page.find(std::string(4200 - (4095 - 10), 'x') + "\n</UL>\n"), std::string::npos);
}

TEST_F(RenderReply, SpoolLimit)
{
    RunLimits saved = run_limits;
    const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'x') + "\n";
    struct Case {
        const char *tag;
        unsigned long long limit;
        int status;
    } cases[] = {
        {"exactly at the limit", reply.size(), 0},
        {"one byte past it", reply.size() - 1, 1},
        {"no limit", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        run_limits.spool_limit = c.limit;
        int status = -1;
        std::string page = rendered_reply(reply, new_request("h", 3128, "info", 0, 0, 0), &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(page.find("xxx") == std::string::npos, c.status == 1);
        if (c.status == 1) {
            EXPECT_EQ(page.rfind("Status: 502 Bad Gateway\r\n", 0), 0u);
            EXPECT_NE(page.find("<P>\nThe reply of the proxy h port 3128 is larger than " + std::to_string(c.limit) +
                                " bytes (STATWELL_SPOOL_LIMIT); statwell stopped reading it.\n</P>"),
                      std::string::npos)
                << page;
        }
    }
    run_limits = saved;
}

TEST_F(RenderReply, NothingReceivedGivesTheErrorPage)
{
    int status = -1;
    std::string page = rendered_reply("", new_request("h", 3128, "", nullptr, nullptr, nullptr), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(page.rfind("Status: 502 Bad Gateway\r\nContent-type: text/html; charset=utf-8\r\n\r\n"
                         "<HTML><HEAD><TITLE>Cache Manager Error</TITLE>",
                         0),
              0u);
    EXPECT_NE(page.find("closed the connection without sending a reply"), std::string::npos);
}

TEST_F(RenderReply, ReplyEndingAfterTheBlankLine)
{
    PageRequest *request = new_request("h", 3128, "info", 0, 0, 0);
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\n", request);
    EXPECT_EQ(page, "Status: 200 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n</table></PRE>\n" +
                        expected_footer(request));
}

TEST_F(RenderReply, HostAndTitleEscapedInTheHead)
{
    PageRequest *request = new_request("<h>", 3128, "a\"<b>", nullptr, nullptr, nullptr);
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nx\n", request);
    EXPECT_NE(page.find("<TITLE>Statwell@&lt;h&gt;: a&quot;&lt;b&gt;</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("?host=%3Ch%3E&amp;port=3128"), std::string::npos) << page;
    request = new_request("<h>", 3128, "", nullptr, nullptr, nullptr);
    page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nx\n", request);
    EXPECT_NE(page.find("menu for &lt;h&gt;:</H2>"), std::string::npos) << page;
}

TEST(MakeLink, EncodesEveryValue)
{
    cgi_path = "/cgi-bin/statwell.cgi";
    char link[link_size];
    PageRequest *request = new_request("h st&x", 3128, "", "m&n=o", nullptr, "Ab-_9");
    EXPECT_EQ(make_link(link, sizeof link, request, "op/é?"), 1);
    EXPECT_STREQ(link, "/cgi-bin/statwell.cgi?host=h%20st%26x&port=3128&user_name=m%26n%3Do"
                       "&operation=op%2F%C3%A9%3F&auth=Ab-_9");
    request = new_request("h st&x", 3128, "", nullptr, nullptr, nullptr);
    EXPECT_EQ(make_link(link, sizeof link, request, "menu"), 1);
    EXPECT_STREQ(link, "/cgi-bin/statwell.cgi?host=h%20st%26x&port=3128&user_name="
                       "&operation=menu&auth=");
}

TEST(MakeLink, OverlongLinkIsCutBetweenWholeSequences)
{
    cgi_path = "/s";
    std::string name(2000, '%');
    PageRequest *request = new_request("h", 1, "", name.c_str(), nullptr, "TOKEN");
    char buffer[link_size];
    EXPECT_EQ(make_link(buffer, sizeof buffer, request, "op"), 0) << "the cut is reported";
    std::string link = buffer;
    EXPECT_LE(link.size(), 1023u);
    std::string prefix = "/s?host=h&port=1&user_name=";
    ASSERT_EQ(link.substr(0, prefix.size()), prefix);
    EXPECT_EQ((link.size() - prefix.size()) % 3, 0u) << "a percent sequence was cut";
    EXPECT_EQ(link.find("operation"), std::string::npos) << "nothing after the cut";
}

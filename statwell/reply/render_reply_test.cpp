// The reply state machine over a real socket: the three output shapes,
// status lines, header handling and long lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "statwell/pages/make_link.h"
#include "statwell/reply/render_reply.h"
#include "statwell/run_clock.h"
#include "statwell/proxy/run_limits.h"
#include "statwell/tests/test_support.h"

namespace {

// Adds nothing to FixedRunValues but a suite name for the tests that run a reply through the
// renderer. They hand a raw reply and a request to a helper, get the whole output back as a
// string, and compare its start, its end or all of it. The tests of make_link further down do
// without the fixture, so they set cgi_path themselves.
class RenderReply : public FixedRunValues {};

// statwell's own header block of a converted 200 reply, from its content
// type on.
const std::string html_headers = "Content-Type: text/html; charset=utf-8\r\n" + page_headers;

// Whether the output opens with a whole CGI header block, as a web server
// reads one: lines ended by a line feed (a carriage return before it
// allowed), each a "Name: value" field with a name of token characters and
// no other carriage return, then an empty line.
testing::AssertionResult whole_cgi_header(const std::string &page)
{
    // Start of the line being looked at. It moves past one line feed per turn, so the loop ends at
    // the first empty line or, if none comes, when no line feed is left.
    size_t at = 0;
    for (;;) {
        size_t end = page.find('\n', at);
        // A block cut before its empty line fails here, even when each line so far was a good
        // field.
        if (end == std::string::npos)
            return testing::AssertionFailure() << "the header block never ends:\n" << page;
        std::string line = page.substr(at, end - at);
        // Takes off a single carriage return, the one that belongs to the line end. In "Date:
        // b\r\r\n" the other one stays in the line and fails the search for control characters
        // below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the header block is judged; whatever follows the empty line may hold anything.
        if (line.empty())
            return testing::AssertionSuccess();
        size_t colon = line.find(':');
        size_t name_end = line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                 "!#$%&'*+-.^_`|~");
        // The first character that is not a token character has to be the colon itself, so "Date :
        // x" fails with name_end 4 and colon 5. The two tests before it are still needed: for ":x"
        // both positions are 0, and for "Server" both are npos, so comparing them alone would let
        // these lines through. The string of NUL and carriage return is built with its length,
        // because as a plain C string it would end at the NUL and search for nothing.
        if (colon == std::string::npos || colon == 0 || name_end != colon ||
            line.find_first_of(std::string("\0\r", 2)) != std::string::npos)
            return testing::AssertionFailure() << "not a header line: \"" << line << "\" in\n" << page;
        at = end + 1;
    }
}

}  // namespace

// Compares a whole menu page, so a byte too many anywhere fails. Of the reply's fields only Server
// is left: its content type, recognised in odd letter case, gives way to the page's own, and
// WWW-Authenticate is dropped. The body line, which begins with a blank and has tab-separated
// parts, becomes a list item linking to the operation in its first part.
TEST_F(RenderReply, MenuPageShape)
{
    // The empty operation asks for the menu. The links are expected to carry the auth value TOKEN,
    // while the password appears nowhere in the page.
    PageRequest *request = new_request("proxy1", 3128, "", "m", "pw", "TOKEN");
    // Starts at -1, which the renderer does not return, so a status that was never set cannot pass
    // for 0 or 1.
    int status = -1;
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\nServer: p\r\ncontent-TYPE: text/plain\r\n"
                                      "WWW-Authenticate: Basic realm=\"x\"\r\n\r\n"
                                      " info\tGeneral\t\n",
                                      request, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page,
              "Status: 200 OK\r\nServer: p\r\n" + html_headers +
                  "\r\n"
                  "<HTML><HEAD><TITLE>Statwell@proxy1: menu</TITLE>" +
                  expected_head_extras() +
                  "</HEAD><BODY>\n"
                  "<H2><a href=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=m&amp;"
                  "operation=authenticate&amp;auth=TOKEN\">Cache Manager</a> menu for proxy1:</H2>"
                  "<P CLASS=\"page-links\"><SPAN CLASS=\"where\">proxy1:3128 \xC2\xB7 menu</SPAN> \xC2\xB7 "
                  "Refresh: <A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;"
                  "user_name=m&amp;operation=&amp;auth=TOKEN&amp;refresh=10\">10 s</A> <A HREF=\"/cgi-bin/"
                  "statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=m&amp;operation=&amp;auth=TOKEN&amp;"
                  "refresh=60\">60 s</A> <A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;"
                  "user_name=m&amp;operation=&amp;auth=TOKEN\">off</A></P>\n<UL>\n"
                  "<LI type=\"disk\"><A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=m&amp;"
                  "operation=info&amp;auth=TOKEN\">General</A>\n"
                  "</UL>\n<P CLASS=\"legend\">Marks: <font color=\"#FF0000\">red</font> reports are protected: "
                  "they are asked for with the manager's name and password of this session; \"(requires "
                  "authentication)\" marks one that needs them, and its link logs in. \"(disabled)\" and "
                  "\"(hidden)\" mark reports that the proxy has switched off or keeps out of its menu; the \".\" "
                  "after one asks for it all the same.</P>\n" +
                  expected_footer(request));
}

// Compares a whole report page, the counterpart of the menu above: it has a link back to the menu,
// CSV and JSON export links, and a script at its end.
TEST_F(RenderReply, ReportPageShape)
{
    // Without a user name and auth value the links still name both parameters and leave them
    // empty, as in "user_name=&amp;operation=info&amp;auth=".
    PageRequest *request = new_request("proxy1", 3128, "info", nullptr, nullptr, nullptr);
    // The two body lines take different paths. "line <1>" has no tab and is written escaped as
    // preformatted text; "a\tb" has one, so it closes that text and opens a table, whose first row
    // is made of header cells.
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nline <1>\na\tb\n", request);
    EXPECT_EQ(page,
              "Status: 200 OK\r\n" + html_headers +
                  "\r\n"
                  "<HTML><HEAD><TITLE>Statwell@proxy1: info</TITLE>" +
                  expected_head_extras() +
                  "</HEAD><BODY>\n"
                  "<P><A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=&amp;"
                  "operation=menu&amp;auth=\">Cache Manager menu</A>\n<HR>\n"
                  "<P CLASS=\"page-links\"><SPAN CLASS=\"where\">proxy1:3128 \xC2\xB7 info</SPAN> \xC2\xB7 "
                  "Refresh: <A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;"
                  "user_name=&amp;operation=info&amp;auth=&amp;refresh=10\">10 s</A> <A HREF=\"/cgi-bin/"
                  "statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=&amp;operation=info&amp;auth=&amp;"
                  "refresh=60\">60 s</A> <A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;"
                  "user_name=&amp;operation=info&amp;auth=\">off</A> \xC2\xB7 Export: <A HREF=\"/cgi-bin/statwell.cgi?"
                  "host=proxy1&amp;port=3128&amp;user_name=&amp;operation=info&amp;auth=&amp;format=csv\">CSV</A> "
                  "<A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=3128&amp;user_name=&amp;operation=info&amp;"
                  "auth=&amp;format=json\">JSON</A></P>\n<PRE>\n"
                  "line &lt;1&gt;\n"
                  "</pre><table border=1 cellpadding=2 cellspacing=1>\n"
                  "<tr><th colspan=1 align=\"center\">a</th><th colspan=1 align=\"center\">b</th></tr>\n"
                  "</table></PRE>\n<script>" +
                  sort_script + "</script>\n" + expected_footer(request));
}

// A 401 and a 407 are answered alike: the proxy's document is discarded and the login form is
// shown under status 403, with none of the proxy's authenticate fields. The run still counts as
// converted, so the status is 0.
TEST_F(RenderReply, RefusedCredentialsGiveTheLoginFormAgain)
{
    // The notice depends on two things. With a password in the request the proxy "refused" it,
    // without one it "asks for" it; and an empty operation is called "the menu" instead of by its
    // name.
    struct Case {
        const char *code, *operation, *passwd, *notice;
    } cases[] = {
        {"401 Unauthorized", "info", "pw", "The proxy refused this manager name and password for info."},
        {"407 Proxy Authentication Required", "config", "pw",
         "The proxy refused this manager name and password for config."},
        {"401 Unauthorized", "", "pw", "The proxy refused this manager name and password for the menu."},
        {"401 Unauthorized", "info", nullptr, "The proxy asks for a manager name and password for info."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code + std::string(" ") + c.operation + (c.passwd ? " pw" : ""));
        // A new request for each case, because rendering a 401 or 407 clears passwd and auth in
        // the one it is given. The "<" in the user name shows that the form escapes the value it
        // fills in again.
        PageRequest *request = new_request("h", 3129, c.operation, "m<", c.passwd, "TOKEN");
        int status = -1;
        std::string page = rendered_reply(
            std::string("HTTP/1.0 ") + c.code +
                "\r\nwww-authenticate: Basic realm=\"a\"\r\nPROXY-AUTHENTICATE: Basic\r\n"
                "Content-Type: text/html; charset=utf-8\r\n\r\n<p>denied <b></p>\r\nWWW-Authenticate: x\r\n",
            request, &status);
        EXPECT_EQ(status, 0);
        // Runs from the Status line past the empty line into the page, so it fixes the entire
        // header block: a field of the proxy let through in any letter case would break the match.
        const std::string head = "Status: 403 Forbidden\r\nContent-type: text/html; charset=utf-8\r\n" + page_headers +
                                 "\r\n<HTML><HEAD><TITLE>Cache Manager Interface</TITLE>";
        EXPECT_EQ(page.substr(0, head.size()), head);
        EXPECT_NE(page.find("<P CLASS=\"notice\">" + std::string(c.notice) + "</P>\n<FORM"), std::string::npos) << page;
        EXPECT_NE(page.find("NAME=\"host\" SIZE=30 VALUE=\"h\""), std::string::npos);
        EXPECT_NE(page.find("VALUE=\"3129\""), std::string::npos);
        EXPECT_NE(page.find("VALUE=\"m&lt;\""), std::string::npos);
        const std::string hidden =
            "<INPUT TYPE=\"hidden\" NAME=\"operation\" VALUE=\"" + std::string(c.operation) + "\">\n";
        // Compares two truth values, so it checks both directions: the hidden field stands right
        // before the submit button when an operation was asked for, and is absent when the
        // operation is empty.
        EXPECT_EQ(page.find(hidden + "<INPUT TYPE=\"submit\"") != std::string::npos, c.operation[0] != '\0') << page;
        EXPECT_EQ(page.find("denied"), std::string::npos);
        // Leaves out the first letter, so that both "www-authenticate:" and the
        // "WWW-Authenticate:" line in the reply's body would be found.
        EXPECT_EQ(page.find("uthenticate:"), std::string::npos);
        EXPECT_EQ(page.find("TOKEN"), std::string::npos);
        EXPECT_EQ(page.find("pw"), std::string::npos);
        // The refused password and auth value must be gone from the request as well as from the
        // page, so that nothing written later can carry them.
        EXPECT_EQ(request->passwd, nullptr);
        EXPECT_EQ(request->auth, nullptr);
    }
}

// These statuses come without a body by definition, so there is nothing to convert or pass
// through. They take the same way out as a failed reception: status 1 and a 502 page that quotes
// the proxy's code and reason.
TEST_F(RenderReply, StatusesWithoutADocumentGiveTheErrorPage)
{
    for (const char *code : {"204 No Content", "205 Reset Content", "304 Not Modified"}) {
        SCOPED_TRACE(code);
        int status = -1;
        std::string page = rendered_reply(std::string("HTTP/1.1 ") + code + "\r\nDate: y\r\n\r\n",
                                          new_request("h", 3128, "info", nullptr, nullptr, nullptr), &status);
        EXPECT_EQ(status, 1);
        const std::string head = "Status: 502 Bad Gateway\r\nContent-type: text/html; charset=utf-8\r\n";
        EXPECT_EQ(page.substr(0, head.size()), head);
        EXPECT_NE(page.find("The proxy h port 3128 answered " + std::string(code) + ", a status without a document"),
                  std::string::npos)
            << page;
        // The proxy's fields are dropped along with its status, even Date, which passes in a reply
        // that is converted.
        EXPECT_EQ(page.find("Date: y"), std::string::npos);
    }
}

TEST_F(RenderReply, StatusLines)
{
    // Start of a converted page, as opposed to the cases that begin with sandbox, where the reply
    // is passed through. Which of the two follows shows whether the status line was read as a 200.
    const std::string page_start = html_headers + "\r\n<HTML>";
    // A code from 200 to 599 gives a Status line; with any other the output opens with sandbox and
    // has no Status line. The digits end the code by themselves, so "404Gone away" reads as 404
    // and "Gone away". The number 4294967496 is 2^32 + 200: cut down to 32 bits it would be 200
    // and make the document a report page, so it has to be refused before it can wrap. A bare line
    // feed that ends the block is written as a bare line feed too.
    struct Case {
        const char *tag;
        const char *reply;
        std::string expected_start;
    } cases[] = {
        {"lower case", "http/1.1 200 ok\r\n\r\nx\n", "Status: 200 ok\r\n" + page_start},
        {"several spaces and a tab", "HTTP/1.0   \t 200 \t OK then\r\n\r\n", "Status: 200 OK then\r\n" + page_start},
        {"no reason phrase", "HTTP/1.0 200\r\n\r\n", "Status: 200\r\n" + page_start},
        {"a bare line feed", "HTTP/1.0 200 OK\n\n", "Status: 200 OK\r\n" + html_headers + "\n<HTML>"},
        {"the code's digits are the code", "HTTP/1.0 404Gone away\r\n\r\n", "Status: 404 Gone away\r\n" + sandbox},
        {"other code passes through", "HTTP/1.0 404 Not Found\r\nDate: y\r\n\r\nbody\n",
         "Status: 404 Not Found\r\n" + sandbox + "Date: y\r\n\r\nbody\n"},
        {"200 and 599 are the edges", "HTTP/1.0 599 Edge\r\n\r\n", "Status: 599 Edge\r\n" + sandbox + "\r\n"},
        {"no digit: no Status line, pass-through", "HTTP/1.0 OK\r\nDate: y\r\n\r\nbody\n",
         sandbox + "Date: y\r\n\r\nbody\n"},
        {"not HTTP at all", "ICY 200 OK\r\nDate: y\r\n", sandbox + "Date: y\r\n"},
        {"no space", "HTTP/1.0\r\nDate: y\r\n", sandbox + "Date: y\r\n"},
        {"100 is no final status", "HTTP/1.0 100 Continue\r\n\r\nContent-Type: text/html\r\n\r\n<p>",
         sandbox + "\r\nContent-Type: text/html\r\n\r\n<p>"},
        {"199 neither", "HTTP/1.0 199 Low\r\nDate: y\r\n\r\n", sandbox + "Date: y\r\n\r\n"},
        {"nor 099", "HTTP/1.0 099 Low\r\nDate: y\r\n\r\n", sandbox + "Date: y\r\n\r\n"},
        {"nor 600", "HTTP/1.0 600 High\r\nDate: y\r\n\r\n", sandbox + "Date: y\r\n\r\n"},
        {"nor a number beyond int", "HTTP/1.0 4294967496 OK\r\n\r\nx\n", sandbox + "\r\nx\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = new_request("h", 3128, "", nullptr, nullptr, nullptr);
        std::string page = rendered_reply(c.reply, request);
        // Cuts the output to the expected length, so a case fixes only how the output begins. An
        // output shorter than that also fails.
        EXPECT_EQ(page.substr(0, c.expected_start.size()), c.expected_start) << page;
    }
    // Without the 200, nothing of the page frame is added.
    std::string passed = rendered_reply("HTTP/1.0 OK\r\nDate: y\r\n\r\nbody\n", new_request("h", 1, "", 0, 0, 0));
    EXPECT_EQ(passed, sandbox + "Date: y\r\n\r\nbody\n");
}

TEST_F(RenderReply, OnlyTheDocumentsFieldsPass)
{
    // The fields that steer a web server or the browser, as they were tried
    // against lighttpd, nginx and Apache, and near misses of the allowed
    // names; every one is dropped.
    const std::string steering = "X-Accel-Redirect: /internal.html\r\nX-Sendfile: /etc/passwd\r\n"
                                 "X-LIGHTTPD-send-file: /etc/passwd\r\nContent-Length: 2\r\n"
                                 "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\nSet-Cookie: a=1\r\n"
                                 "Location: http://elsewhere.test/\r\nRefresh: 0\r\nStatus: 302 Found\r\n"
                                 "Cache-Control: public\r\nX-Frame-Options: ALLOWALL\r\n"
                                 "Dates: x\r\nServer2: x\r\nDate : x\r\n Date: x\r\nServer\r\n";
    // Passed in the order and letter case of the reply, "DATE" and "server" included, although the
    // names are matched without regard to case. In the replies these lines come after the dropped
    // ones, so a single steering field let through would show up between the Status line and them.
    const std::string allowed = "DATE: Mon, 01 Jan 2024 00:00:00 GMT\r\nserver: p\r\nLast-Modified: l\r\n"
                                "Expires: 0\r\nContent-Language: de\r\n";
    // The content type is the one field treated differently by the two shapes. A 200 reply becomes
    // an HTML page, so the proxy's text/plain would be wrong for it and html_headers takes its
    // place; a passed-through document is still the proxy's, so its own type is kept as spelled.
    struct Case {
        const char *tag;
        std::string reply, expected;
    } cases[] = {
        {"a 200 reply: its own content type goes too",
         "HTTP/1.0 200 OK\r\n" + steering + allowed + "Content-Type: text/plain\r\n\r\nx\n",
         "Status: 200 OK\r\n" + allowed + html_headers + "\r\n<HTML>"},
        {"a passed-through reply keeps its content type",
         "HTTP/1.0 404 No\r\n" + steering + allowed + "content-type: text/plain\r\n\r\nx\n",
         "Status: 404 No\r\n" + sandbox + allowed + "content-type: text/plain\r\n\r\nx\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected) << page;
    }
}

TEST_F(RenderReply, AllowedFieldsThatWouldBreakTheWebServersAnswer)
{
    // Measured: control bytes in a value made Apache answer 500 and went to
    // the browser through nginx and lighttpd; a Server line of 3,700 bytes,
    // 500 Date lines or a reason phrase of 4,000 bytes made nginx answer 502.
    const std::string line_1024 = "Server: " + std::string(1024 - 8, 's');
    std::string many_dates;
    for (int i = 0; i < 500; i++)
        many_dates += "Date: x\r\n";
    // Three limits meet here. A field line may have 1024 bytes without its line end, so the 8
    // bytes of "Server: " plus 1016 pass and one more byte drops the line. Only the first line of
    // a name counts, even when it is dropped itself: after "Server: \x01" a clean "Server: 2" does
    // not pass either. A reason phrase may have 64 bytes of printable ASCII; otherwise the
    // standard phrase for the code replaces it, or nothing where there is none, as for 299. A tab
    // is allowed in a field's value but not in a reason.
    struct Case {
        const char *tag;
        std::string reply, expected;
    } cases[] = {
        {"control bytes in a value", "HTTP/1.0 200 OK\r\nDate: \x01\x7f\x0b\x0c\x1b[31m\r\nServer: p\r\n\r\n",
         "Status: 200 OK\r\nServer: p\r\n" + html_headers},
        {"a DEL alone", "HTTP/1.0 200 OK\r\nServer: a\x7f\r\nDate: d\r\n\r\n",
         "Status: 200 OK\r\nDate: d\r\n" + html_headers},
        {"bytes beyond ASCII", "HTTP/1.0 200 OK\r\nServer: caf\xc3\xa9\r\nDate: d\r\n\r\n",
         "Status: 200 OK\r\nDate: d\r\n" + html_headers},
        {"blanks and tabs stay", "HTTP/1.0 200 OK\r\nServer: a b\tc ~!\r\n\r\n",
         "Status: 200 OK\r\nServer: a b\tc ~!\r\n" + html_headers},
        {"a line of 1024 bytes passes", "HTTP/1.0 200 OK\r\n" + line_1024 + "\r\n\r\n",
         "Status: 200 OK\r\n" + line_1024 + "\r\n" + html_headers},
        {"one of 1025 goes", "HTTP/1.0 200 OK\r\n" + line_1024 + "s\r\nDate: d\r\n\r\n",
         "Status: 200 OK\r\nDate: d\r\n" + html_headers},
        {"one of 3700 goes", "HTTP/1.0 404 Not Found\r\nServer: " + std::string(3692, 's') + "\r\nDate: d\r\n\r\n",
         "Status: 404 Not Found\r\n" + sandbox + "Date: d\r\n\r\n"},
        {"500 Date lines give one", "HTTP/1.0 200 OK\r\n" + many_dates + "\r\n",
         "Status: 200 OK\r\nDate: x\r\n" + html_headers},
        {"the first line of each field",
         "HTTP/1.0 404 No\r\nServer: 1\r\nSERVER: 2\r\nContent-Type: text/plain\r\n"
         "Date: 3\r\ncontent-type: text/html\r\nServer: 4\r\n\r\n",
         "Status: 404 No\r\n" + sandbox + "Server: 1\r\nContent-Type: text/plain\r\nDate: 3\r\n\r\n"},
        {"a first line dropped is still the first", "HTTP/1.0 200 OK\r\nServer: \x01\r\nServer: 2\r\n\r\n",
         "Status: 200 OK\r\n" + html_headers},
        {"a reason of 64 bytes stays", "HTTP/1.0 404 " + std::string(64, 'r') + "\r\n\r\n",
         "Status: 404 " + std::string(64, 'r') + "\r\n" + sandbox},
        {"one of 65 becomes the standard", "HTTP/1.0 404 " + std::string(65, 'r') + "\r\n\r\n",
         "Status: 404 Not Found\r\n" + sandbox},
        {"one of 4000 too", "HTTP/1.0 200 " + std::string(4000, 'r') + "\r\n\r\n", "Status: 200 OK\r\n" + html_headers},
        {"a control byte in a reason", "HTTP/1.0 503 Busy\x1b[31m\r\n\r\n",
         "Status: 503 Service Unavailable\r\n" + sandbox},
        {"a tab in a reason", "HTTP/1.0 500 Oops\there\r\n\r\n", "Status: 500 Internal Server Error\r\n" + sandbox},
        {"a byte beyond ASCII in a reason", "HTTP/1.0 410 Weg\xc3\xa9\r\n\r\n", "Status: 410 Gone\r\n" + sandbox},
        {"a code without a standard reason", "HTTP/1.0 299 \x01\r\n\r\n", "Status: 299\r\n" + sandbox},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0));
        // Besides the expected start, the rest of the block must be well formed too: the expected
        // text of many cases stops before the empty line.
        EXPECT_TRUE(whole_cgi_header(page));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected) << page.substr(0, 400);
    }
}

// However early a 200 reply breaks off, its output is a complete page. A line cut short gets its
// line end, a block cut short gets its empty line, and the page's head and foot are written even
// though no body line arrives to prompt them.
TEST_F(RenderReply, APageHeadForEvery200Reply)
{
    // Stops inside the first link of the body, so it shows that the head is finished and the
    // report's opening has begun.
    const std::string head =
        "<HTML><HEAD><TITLE>Statwell@h: info</TITLE>" + expected_head_extras() + "</HEAD><BODY>\n<P><A HREF=";
    struct Case {
        const char *tag;
        std::string reply, expected_start;
    } cases[] = {
        {"no body line", "HTTP/1.0 200 OK\r\n\r\n", "Status: 200 OK\r\n" + html_headers + "\r\n" + head},
        {"cut inside the header block", "HTTP/1.0 200 OK\r\nServer: x\r\n",
         "Status: 200 OK\r\nServer: x\r\n" + html_headers + "\r\n" + head},
        {"cut inside a header line", "HTTP/1.0 200 OK\r\nServer: ab",
         "Status: 200 OK\r\nServer: ab\r\n" + html_headers + "\r\n" + head},
        {"status line without a line end", "HTTP/1.0 200 OK", "Status: 200 OK\r\n" + html_headers + "\r\n" + head},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = new_request("h", 3128, "info", 0, 0, 0);
        std::string page = rendered_reply(c.reply, request);
        EXPECT_EQ(page.substr(0, c.expected_start.size()), c.expected_start) << page;
        std::string footer = expected_footer(request);
        // The report closes with the same table end, script and footer even though no row was
        // written.
        const std::string end = "</table></PRE>\n<script>" + std::string(sort_script) + "</script>\n" + footer;
        EXPECT_EQ(page.substr(page.size() - end.size()), end);
    }
}

TEST_F(RenderReply, MenuInAnyCase)
{
    // The word in capitals and the empty operation both give the menu, and the title shows it in
    // lower case either way. The line "plain" does not begin with a blank, so it appears as text
    // within the list and not as an item.
    for (const char *operation : {"MENU", ""}) {
        std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nplain\n", new_request("h", 3128, operation, 0, 0, 0));
        EXPECT_NE(page.find("<TITLE>Statwell@h: menu</TITLE>"), std::string::npos) << operation;
        EXPECT_NE(page.find("plain\n</UL>\n"), std::string::npos) << operation;
    }
}

TEST_F(RenderReply, HostileRepliesStillGiveAWholeResponse)
{
    using namespace std::string_literals;
    // The replies with NUL bytes are written as std::string literals with the s suffix, which keep
    // their full length; as C strings they would end at the first NUL. The status code "2\0" "00"
    // is split into two literals because "\000" in one would be a single octal escape.
    const std::string page_head = html_headers + "\r\n<HTML><HEAD><TITLE>Statwell@h: ";
    // A NUL hides the rest of its line but not the line end: "Server: b\0junk\r\n" comes out as
    // "Server: b\r\n", and "\0\n" counts as the empty line that ends the block. In the status line
    // "2\0" leaves the code 2, which is out of range, so that reply is passed through without a
    // Status line.
    struct Case {
        const char *tag;
        const char *operation;
        std::string reply;
        std::string expected;  // the whole output, or its start for a page with a head
    } cases[] = {
        {"body after a bare-line-feed header block is escaped", "info",
         "HTTP/1.0 200 OK\nServer: x\n\n<script>alert(1)</script>\n",
         "Status: 200 OK\r\nServer: x\n" + html_headers + "\n<HTML>"},
        {"pass-through cut inside its header block", "info", "HTTP/1.0 404 Not Found\r\nDate: y\r\n",
         "Status: 404 Not Found\r\n" + sandbox + "Date: y\r\n\r\n"},
        {"pass-through of a bare status line", "info", "HTTP/1.0 503 Busy", "Status: 503 Busy\r\n" + sandbox + "\r\n"},
        {"pass-through cut inside a header line", "info", "HTTP/1.0 404 No\r\nDate: y",
         "Status: 404 No\r\n" + sandbox + "Date: y\r\n\r\n"},
        {"unreadable first line and nothing else", "info", "garbage", sandbox + "\r\n"},
        {"NUL in the status code", "info",
         "HTTP/1.0 2\0"
         "00 OK\r\nDate: y\r\n\r\nbody\n"s,
         sandbox + "Date: y\r\n\r\nbody\n"},
        {"NUL in a header line", "info", "HTTP/1.0 200 OK\r\nServer: b\0junk\r\n\r\nx\n"s,
         "Status: 200 OK\r\nServer: b\r\n" + page_head + "info</TITLE>"},
        {"NUL in the last header line, cut", "info", "HTTP/1.0 200 OK\r\nServer: b\0junk"s,
         "Status: 200 OK\r\nServer: b\r\n" + page_head + "info</TITLE>"},
        {"NUL before a bare line feed", "info", "HTTP/1.0 404 No\r\nDate: a\0\n\0\nbody\0x\r\n"s,
         "Status: 404 No\r\n" + sandbox + "Date: a\n\nbody\r\n"},
        {"a 1xx reply's document is passed through, sandboxed", "info",
         "HTTP/1.0 100 Continue\r\n\r\nContent-Type: text/html\r\n\r\n<script>alert(1)</script>\n",
         sandbox + "\r\nContent-Type: text/html\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = new_request("h", 3128, c.operation, nullptr, nullptr, nullptr);
        int status = -1;
        std::string page = rendered_reply(c.reply, request, &status);
        // Malformed or cut as these replies are, something was received from each, so they count
        // as converted and do not give the error page.
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(whole_cgi_header(page));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(page.find('\0'), std::string::npos);
        // Calling rfind with position 0 tests for a prefix. Only a converted page has to be free
        // of foreign script elements, and its own sorting script is taken out before the search; a
        // passed-through document keeps its markup and is held by the sandbox header instead.
        if (page.rfind("Status: 200", 0) == 0) {
            EXPECT_EQ(without_own_script(page).find("<script"), std::string::npos);
        }
    }
}

// In a passed-through document, body lines that look like one of these fields are dropped as well,
// whatever their letter case. The lines around them remain exactly as they were.
TEST_F(RenderReply, NoLineOfAPassedThroughBodySetsCookiesOrSendsTheBrowserElsewhere)
{
    const std::string steering = "Set-Cookie: a=1\r\nlocation: http://elsewhere.test/\r\nREFRESH: 0;url=/x\r\n"
                                 "Status: 302 Found\r\nWWW-Authenticate: Basic\r\n";
    // Near misses that have to stay: a field's name in the middle of a line, and longer names that
    // merely begin with one. They show that the whole name is compared, at the start of the line.
    const std::string kept = "X-Kept: Set-Cookie: c=3\r\nSet-Cookie2: d\r\nLocations: e\r\n";
    std::string page = rendered_reply("HTTP/1.0 302 Found\r\n\r\n<p>\r\n" + steering + kept + "</p>\r\n",
                                      new_request("h", 3128, "info", nullptr, nullptr, nullptr));
    // The whole output is compared, so each dropped line must be gone together with its line end,
    // leaving no blank line behind.
    EXPECT_EQ(page, "Status: 302 Found\r\n" + sandbox + "\r\n<p>\r\n" + kept + "</p>\r\n");
    // In a 200 reply the report may mention them.
    page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nLocation: in the report\n",
                          new_request("h", 3128, "info", nullptr, nullptr, nullptr));
    // On a report page such a line is just text inside the page, far from any header block, so it
    // is written like any other.
    EXPECT_NE(page.find("<PRE>\nLocation: in the report\n"), std::string::npos) << page;
}

TEST_F(RenderReply, CarriageReturnsEndTheirLine)
{
    // A carriage return inside a line, which lighttpd takes for a line break.
    struct Case {
        const char *tag;
        // In the header block a line is cut at its first carriage return and given a normal end:
        // "Server: a\rSet-Cookie: c=1" leaves "Server: a", and "Date: b\r\r\n" leaves "Date:
        // b\r\n". Past the block of a passed-through reply the same bytes are left alone, so "no
        // colon\r\r\n" comes out unchanged.
        std::string reply, expected;
    } cases[] = {
        {"in a header line", "HTTP/1.0 200 OK\r\nServer: a\rSet-Cookie: c=1\r\nDate: b\r\r\n\r\nx\n",
         "Status: 200 OK\r\nServer: a\r\nDate: b\r\n" + html_headers + "\r\n<HTML>"},
        {"in the status line", "HTTP/1.0 404 No\rSet-Cookie: d=4\r\n\r\n", "Status: 404 No\r\n" + sandbox + "\r\n"},
        {"a passed-through body is the proxy's", "HTTP/1.0 404 No\r\n\r\nno colon\r\r\n",
         "Status: 404 No\r\n" + sandbox + "\r\nno colon\r\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0));
        EXPECT_TRUE(whole_cgi_header(page));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
        // Searches the whole output, so the text after the carriage return may not turn up as a
        // field of its own or as body text either.
        EXPECT_EQ(page.find("Set-Cookie"), std::string::npos);
    }
}

TEST_F(RenderReply, LongLines)
{
    // Each first piece fills the line buffer: 4095 characters.
    const std::string cookie = "Set-Cookie: " + std::string(4083, 'c');
    // "Server: " and 4087 more characters make 4095, so the line's "\r\n" is left over as a piece
    // of its own. That piece looks just like the empty line at the end of the block; taken for it,
    // the Date line after it would become body text.
    const std::string server = "Server: " + std::string(4087, 's');
    // The 13 characters before the reason and 4082 after them fill the buffer, so "tail" arrives
    // as a second piece. It must neither be read as a header line nor join the reason, which is
    // far too long and becomes the standard "Not Found".
    const std::string status = "HTTP/1.0 404 " + std::string(4082, 'r');
    // A line end split across two pieces: the carriage return ends the
    // first, the line feed alone is the second.
    const std::string split = "X-Long: " + std::string(4086, 'A');               // 4094 bytes
    // Takes three pieces: 4095 characters, then 4094 and the carriage return, then the line feed
    // alone. This shows that a line is still known as continued after more than one piece.
    const std::string split_twice = "X-Long: " + std::string(4095 + 4086, 'A');  // 8189 bytes
    // The same split in a field that may pass. At 4094 bytes it is over the limit for a field
    // line, so it is dropped too, and its lone line feed must not end the block.
    const std::string split_allowed = "Server: " + std::string(4086, 'A');       // 4094 bytes
    struct Case {
        const char *tag;
        std::string reply, expected;
    } cases[] = {
        {"a dropped header line goes with its rest",
         "HTTP/1.0 200 OK\r\n" + cookie + "rest=1; Path=/\r\nDate: y\r\n\r\n",
         "Status: 200 OK\r\nDate: y\r\n" + html_headers + "\r\n<HTML>"},
        {"a rest of only the line end ends no header block", "HTTP/1.0 200 OK\r\n" + server + "\r\nDate: y\r\n\r\nb\n",
         "Status: 200 OK\r\nDate: y\r\n" + html_headers + "\r\n<HTML>"},
        {"an allowed line too long goes whole", "HTTP/1.0 404 No\r\n" + server + "tail\r\nDate: y\r\n\r\n",
         "Status: 404 No\r\n" + sandbox + "Date: y\r\n\r\n"},
        {"the rest of a long status line", status + "tail\r\nDate: y\r\n\r\n",
         "Status: 404 Not Found\r\n" + sandbox + "Date: y\r\n\r\n"},
        {"split at 4094", "HTTP/1.0 200 OK\r\n" + split + "\r\nSet-Cookie: s=1\r\n\r\nx\n",
         "Status: 200 OK\r\n" + html_headers + "\r\n<HTML>"},
        {"split at 8189", "HTTP/1.0 200 OK\r\n" + split_twice + "\r\nSet-Cookie: s=1\r\n\r\nx\n",
         "Status: 200 OK\r\n" + html_headers + "\r\n<HTML>"},
        {"split at 4094 in an allowed line", "HTTP/1.0 200 OK\r\n" + split_allowed + "\r\nSet-Cookie: s=1\r\n\r\nx\n",
         "Status: 200 OK\r\n" + html_headers + "\r\n<HTML>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0));
        EXPECT_TRUE(whole_cgi_header(page));
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected);
        // In the split cases a lone line feed taken for the empty line would turn the Set-Cookie
        // line into body text, and this search would find it in the page.
        EXPECT_EQ(page.find("Set-Cookie"), std::string::npos);
    }
}

TEST_F(RenderReply, LongMenuLineIsItemPlusText)
{
    // A 4095-character menu line: the first piece is an item, the rest of the
    // line, not beginning with a blank, is written as text.
    std::string line = " op\tlabel\t" + std::string(4200, 'x') + "\n";
    // The text before the x's has 10 characters, so the first piece holds 4095 - 10 = 4085 of
    // them.
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\n" + line, new_request("h", 1, "", 0, 0, 0));
    EXPECT_NE(page.find("<LI type=\"disk\">"), std::string::npos);
    // What is left for the text is 4200 - 4085 = 115 characters, followed by the end of the list.
    EXPECT_NE(page.find(std::string(4200 - (4095 - 10), 'x') + "\n</UL>\n"), std::string::npos);
}

TEST_F(RenderReply, SpoolLimit)
{
    // run_limits is shared by the whole program, so the old values are put back at the end;
    // otherwise the last limit set here would apply to the tests that run afterwards. The checks
    // in between are EXPECTs, which do not leave the test when they fail.
    RunLimits saved = run_limits;
    // 19 bytes of status line and empty line, 1000 x's and a line feed: 1020 bytes. The limit
    // counts the whole reply and not just its body, so 1020 still passes and 1019 does not.
    const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'x') + "\n";
    // The limit is the largest size allowed, not the first one refused, and 0 switches it off.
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
        // Ties the body to the status in both directions: it must be on the page when the reply
        // fits, and no part of it may be there when the reading was stopped.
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
    // A connection closed without a single byte is no reply at all, which sets it apart from the
    // cut 200 replies above: those are still converted with status 0, this one gives status 1 and
    // a 502 page.
    int status = -1;
    std::string page = rendered_reply("", new_request("h", 3128, "", nullptr, nullptr, nullptr), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(page.rfind("Status: 502 Bad Gateway\r\nContent-type: text/html; charset=utf-8\r\n" + page_headers +
                             "\r\n<HTML><HEAD><TITLE>Cache Manager Error</TITLE>",
                         0),
              0u);
    EXPECT_NE(page.find("closed the connection without sending a reply"), std::string::npos);
}

// A proxy that sends a byte now and then, never idle for long: the reply
// time-out, counted from connecting, ends the wait for it.
TEST_F(RenderReply, ReplyTimeOutEndsATricklingReply)
{
    RunLimits saved = run_limits;
    // The idle limit is set far above both the pauses between bytes and the reply limit, so it
    // cannot be what ends the wait.
    run_limits.idle_timeout = 5;
    run_limits.reply_timeout = 1;
    socket_handle pair[2];
    ASSERT_EQ(test_socket_pair(pair), 0);
    // Set by the test and read by the sending thread, hence atomic. Without it the thread would go
    // on sending for seconds after the renderer has given up, and the join would wait for it.
    std::atomic<bool> stop{false};
    std::thread proxy([&] {
        const char reply[] = "HTTP/1.0 200 OK\r\n\r\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
        // The size without the terminating NUL, which is not part of the reply. At 100 ms a byte
        // the 19 bytes up to the body alone take nearly 2 s, longer than the reply limit allows.
        for (size_t i = 0; i < sizeof reply - 1 && !stop; i++) {
            if (send(pair[1], reply + i, 1, 0) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The thread owns this end of the pair and closes it; the other end stays with the test,
        // since the renderer leaves its socket open.
        socket_close(pair[1]);
    });
    PageRequest *request = new_request("h", 3128, "info", 0, 0, 0);
    int status = -1;
    // Counted from connecting: here, half a second before the first byte.
    long long connecting = run_clock_ms() - 500;
    // Measured on a clock of its own, apart from the run clock that connecting is counted on.
    auto start = std::chrono::steady_clock::now();
    std::string page = captured_output([&] { status = render_reply(pair[0], request, connecting); });
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The order matters. The thread is told to stop and joined before the renderer's end is
    // closed, because sending to a closed peer can raise SIGPIPE on POSIX systems. The join is
    // needed in any case: the thread uses locals of this test by reference, and destroying a
    // joinable std::thread ends the program.
    stop = true;
    proxy.join();
    socket_close(pair[0]);
    run_limits = saved;
    EXPECT_EQ(status, 1);
    // Half of the 1 s is already used up when rendering starts, so about 0.5 s of waiting remains.
    // The lower bound leaves room for clock granularity; the upper one allows for a slow machine
    // and still lies well below the idle limit of 5 s.
    EXPECT_GE(waited, 0.4);
    EXPECT_LT(waited, 2.5);
    EXPECT_NE(page.find("<P>\nThe proxy h port 3128 did not finish its reply within 1 s (STATWELL_REPLY_TIMEOUT); "
                        "statwell stopped reading it.\n</P>"),
              std::string::npos)
        << page;
    // What arrived before the time-out is thrown away, not shown as a partial report.
    EXPECT_EQ(page.find("xxx"), std::string::npos);
}

TEST_F(RenderReply, HostAndTitleEscapedInTheHead)
{
    // Host and operation each appear in two forms. In text they are HTML-escaped, so "<h>" reads
    // "&lt;h&gt;"; in a link's query they are percent-encoded, so the same host reads "%3Ch%3E".
    PageRequest *request = new_request("<h>", 3128, "a\"<b>", nullptr, nullptr, nullptr);
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nx\n", request);
    EXPECT_NE(page.find("<TITLE>Statwell@&lt;h&gt;: a&quot;&lt;b&gt;</TITLE>"), std::string::npos) << page;
    EXPECT_NE(page.find("?host=%3Ch%3E&amp;port=3128"), std::string::npos) << page;
    // The menu names the host in a heading that the report page does not have, so that place is
    // checked separately.
    request = new_request("<h>", 3128, "", nullptr, nullptr, nullptr);
    page = rendered_reply("HTTP/1.0 200 OK\r\n\r\nx\n", request);
    EXPECT_NE(page.find("menu for &lt;h&gt;:</H2>"), std::string::npos) << page;
}

TEST_F(RenderReply, TheLinksBarSaysWhereThePageStands)
{
    // The text is put together from the request and differs from it in three ways: an address with
    // colons is set in brackets so that the port can be told apart, port 0 is shown as 3128, and
    // "MENU" is shown as "menu".
    struct Case {
        const char *host;
        int port;
        const char *operation, *where;
    } cases[] = {
        {"127.0.0.1", 3128, "clients", "127.0.0.1:3128 \xC2\xB7 clients"},
        {"::1", 8080, "info", "[::1]:8080 \xC2\xB7 info"},
        {"proxy1", 0, "MENU", "proxy1:3128 \xC2\xB7 menu"},
        {"<h>", 81, "a\"<b>", "&lt;h&gt;:81 \xC2\xB7 a&quot;&lt;b&gt;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        std::string page =
            rendered_reply("HTTP/1.0 200 OK\r\n\r\nx\n", new_request(c.host, c.port, c.operation, 0, 0, 0));
        // Includes the markup on both sides, so the text must fill the element exactly, with
        // nothing before or after it.
        EXPECT_NE(page.find("<P CLASS=\"page-links\"><SPAN CLASS=\"where\">" + std::string(c.where) +
                            "</SPAN> \xC2\xB7 Refresh: <A HREF="),
                  std::string::npos)
            << page;
    }
}

TEST(MakeLink, EncodesEveryValue)
{
    // Set here because these tests run without the fixture; the link begins with this path.
    cgi_path = "/cgi-bin/statwell.cgi";
    char link[link_size];
    PageRequest *request = new_request("h st&x", 3128, "", "m&n=o", nullptr, "Ab-_9");
    // Returns 1 when the whole link fitted. The accented letter is encoded byte by byte, from its
    // UTF-8 form C3 A9 to "%C3%A9", and the "-" and "_" of the auth value stay as they are.
    EXPECT_EQ(make_link(link, sizeof link, request, "op/é?"), 1);
    // The separators are plain ampersands here. In the pages tested above they read "&amp;", so
    // whoever writes a link into HTML still has to escape it.
    EXPECT_STREQ(link, "/cgi-bin/statwell.cgi?host=h%20st%26x&port=3128&user_name=m%26n%3Do"
                       "&operation=op%2F%C3%A9%3F&auth=Ab-_9");
    request = new_request("h st&x", 3128, "", nullptr, nullptr, nullptr);
    // A null user name or auth value becomes an empty one and keeps its parameter, so a link has
    // the same parameters in the same order with or without a login.
    EXPECT_EQ(make_link(link, sizeof link, request, "menu"), 1);
    EXPECT_STREQ(link, "/cgi-bin/statwell.cgi?host=h%20st%26x&port=3128&user_name="
                       "&operation=menu&auth=");
}

TEST(MakeLink, OverlongLinkIsCutBetweenWholeSequences)
{
    cgi_path = "/s";
    // Each "%" is encoded as "%25", so the name alone needs 6000 characters and the link has to be
    // cut inside it.
    std::string name(2000, '%');
    PageRequest *request = new_request("h", 1, "", name.c_str(), nullptr, "TOKEN");
    char buffer[link_size];
    EXPECT_EQ(make_link(buffer, sizeof buffer, request, "op"), 0) << "the cut is reported";
    // Even when 0 is returned the buffer holds a terminated string, which this conversion relies
    // on.
    std::string link = buffer;
    EXPECT_LE(link.size(), 1023u);
    std::string prefix = "/s?host=h&port=1&user_name=";
    // An ASSERT, because the next check subtracts the prefix's length: with a shorter link the
    // unsigned difference would wrap and mean nothing.
    ASSERT_EQ(link.substr(0, prefix.size()), prefix);
    // After the prefix there are only sequences of three characters, so a remainder would mean
    // that one was split, leaving something like "%2" at the end.
    EXPECT_EQ((link.size() - prefix.size()) % 3, 0u) << "a percent sequence was cut";
    EXPECT_EQ(link.find("operation"), std::string::npos) << "nothing after the cut";
}

// A reply whose header block declares its length: a body that ends short
// of it is cut, and gives the error page; more than it is cut at it. The
// field itself never passes.
TEST_F(RenderReply, DeclaredLengthBoundsTheBody)
{
    const std::string page_start = "Status: 200 OK\r\n" + html_headers + "\r\n<HTML>";
    // The length counts the bytes after the empty line: "a\tb\n" is 4, so a declared 10 ends
    // "after 4 of 10 bytes". Blanks around the number are allowed, as in "  4 ", but "+9", "9 9",
    // two fields even with equal numbers, or a block without its end leave the length unknown, and
    // the reply then runs to the end of the stream. In the last case 8 + 4087 characters fill the
    // buffer, so the next piece begins with "Content-Length: 90"; being the rest of a long line,
    // it must not count as a field.
    struct Case {
        const char *tag;
        std::string reply;
        int status;
        std::string expected;    // the start of the output
        std::string report_end;  // what the output holds further on (a page: what its report ends with)
    } cases[] = {
        {"a body of its length", "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\na\tb\nc\n", 0, page_start,
         "<th colspan=1 align=\"center\">b</th></tr>\n</table>\n<pre>c\n</table></PRE>"},
        {"shorter: the error page", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\na\tb\n", 1,
         "Status: 502 Bad Gateway\r\n", "The reply of the proxy h port 3128 ended after 4 of 10 bytes.\n"},
        {"nothing after the block", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n", 1, "Status: 502 Bad Gateway\r\n",
         "ended after 0 of 1 bytes."},
        {"longer: cut at its length", "HTTP/1.0 200 OK\r\ncontent-length:  4 \r\n\r\na\tb\nmore\n", 0, page_start,
         "<th colspan=1 align=\"center\">b</th></tr>\n</table></PRE>"},
        {"longer, past what is kept in memory: cut at its length",
         "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\na\tb\n" + std::string(100000, 'm') + "\n", 0, page_start,
         "<th colspan=1 align=\"center\">b</th></tr>\n</table></PRE>"},
        {"shorter, past what is kept in memory",
         "HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n" + std::string(100000, 'm') + "\n", 1,
         "Status: 502 Bad Gateway\r\n", "ended after 100001 of 200000 bytes."},
        {"a bare line feed ends the block too", "HTTP/1.0 200 OK\nContent-Length: 9\n\nabc\n", 1,
         "Status: 502 Bad Gateway\r\n", "ended after 4 of 9 bytes."},
        {"a passed-through document, shorter", "HTTP/1.0 404 No\r\nContent-Length: 50\r\n\r\n<p>x</p>\n", 1,
         "Status: 502 Bad Gateway\r\n", "ended after 9 of 50 bytes."},
        {"a passed-through document, longer", "HTTP/1.0 404 No\r\nContent-Length: 4\r\n\r\n<p>x</p>\n", 0,
         "Status: 404 No\r\n" + sandbox + "\r\n<p>x", "\r\n\r\n<p>x\xff"},
        {"two fields: the stream's end ends it", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\nContent-Length: 9\r\n\r\nx\n",
         0, page_start, "x\n</table></PRE>"},
        {"not digits: as without it", "HTTP/1.0 200 OK\r\nContent-Length: +9\r\n\r\nx\n", 0, page_start,
         "x\n</table></PRE>"},
        {"digits and more: as without it", "HTTP/1.0 200 OK\r\nContent-Length: 9 9\r\n\r\nx\n", 0, page_start,
         "x\n</table></PRE>"},
        {"no end of the block: as without it", "HTTP/1.0 200 OK\r\nContent-Length: 90\r\n", 0, page_start, ""},
        {"the field's name inside a long line is no field",
         "HTTP/1.0 200 OK\r\nX-Long: " + std::string(4087, 'a') + "Content-Length: 90\r\n\r\nx\n", 0, page_start,
         "x\n</table></PRE>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        int status = -1;
        // A passed-through document ends where its output does: the mark
        // behind it shows where that is.
        std::string page = rendered_reply(c.reply, new_request("h", 3128, "info", 0, 0, 0), &status) + "\xff";
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(page.substr(0, c.expected.size()), c.expected) << page;
        EXPECT_NE(page.find(c.report_end), std::string::npos) << page;
        // Without the "L", so that the field is found in either spelling used by the replies, in
        // the header block as well as in the page.
        EXPECT_EQ(page.find("ength:"), std::string::npos);
        if (c.status == 1) {
            // A body that falls short must not leave the beginning of a report behind: the
            // decision is made before anything of the page is written.
            EXPECT_EQ(page.find("<PRE>"), std::string::npos);
        }
    }
}

// A reply that fits the 64 KiB kept in memory and one just past it, which
// goes to the spool, give the same report.
TEST_F(RenderReply, RepliesEitherSideOfTheMemorysSizeRenderAlike)
{
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    // One byte below 64 KiB, exactly that, one and four bytes above it, and twice as much.
    for (size_t length : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{65540}, size_t{131072}}) {
        SCOPED_TRACE(length);
        // Rows, then a last one whose second cell makes the reply length bytes.
        std::string body;
        // Stops once 100 bytes or fewer are missing. A row here has at most 10 bytes, so more than
        // 90 are still free, which leaves the last row plenty of padding. The modulus keeps the
        // second column at one or two digits.
        for (int row = 0; head.size() + body.size() + 100 < length; row++)
            body += "r" + std::to_string(row) + "\t" + std::to_string(row % 97) + "\n";
        // sizeof counts the literal's 6 characters and its NUL, 7 in all, and the + 1 takes the
        // NUL out again. With 95 bytes missing, the padding is 95 - 7 + 1 = 89.
        std::string pad(length - head.size() - body.size() - sizeof "last\t\n" + 1, 'p');
        body += "last\t" + pad + "\n";
        // The whole test rests on hitting these sizes to the byte, so a wrong sum ends it here and
        // not with a misleading result.
        ASSERT_EQ(head.size() + body.size(), length);
        int status = -1;
        std::string page = rendered_reply(head + body, new_request("h", 3128, "info", 0, 0, 0), &status);
        EXPECT_EQ(status, 0);
        // The last row contains the final bytes of the reply. Found whole and directly before the
        // table's end, it shows that nothing was lost or repeated where memory and spool meet.
        EXPECT_NE(page.find("<tr><td colspan=1 align=\"left\">last</td><td colspan=1 align=\"left\">" + pad +
                            "</td></tr>\n</table></PRE>"),
                  std::string::npos);
        // Looks for r1 because the first row, r0, becomes the table's header cells. The beginning
        // of the reply has to survive as well as its end; a number is aligned right, the text
        // beside it left.
        EXPECT_NE(page.find("<tr><td colspan=1 align=\"left\">r1</td><td colspan=1 align=\"right\">1</td></tr>"),
                  std::string::npos);
    }
}

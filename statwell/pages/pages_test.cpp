// The login form, the error page, the footer and the page driver's choice
// between them, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "statwell/pages/pages.h"
#include "statwell/request/parse_request.h"
#include "statwell/proxy/sockets_count.h"
#include "statwell/tests/test_support.h"

namespace {

// The login form page for the given field values, as it must be written.
// The unit tests' STATWELL_PROXIES names one proxy (test_support.cpp), which
// the form offers as the choice of its host and port fields.
std::string expected_form(const std::string &host, const std::string &port, const std::string &user)
{
    // The field values go in as they are, so a caller whose values hold markup characters must
    // pass them already escaped. The blank line after page_headers ends the CGI header block. The
    // password field stays empty whatever the request held, which is why the function takes no
    // password.
    return "Content-type: text/html; charset=utf-8\r\n" + page_headers +
           "\r\n"
           "<HTML><HEAD><TITLE>Cache Manager Interface</TITLE>" +
           expected_head_extras() +
           "</HEAD>\n"
           "<BODY><H1>Cache Manager Interface</H1>\n"
           "<P>This is a WWW interface to the instrumentation interface\n"
           "for the Pelvane object cache.</P>\n"
           "<HR>\n"
           "<FORM METHOD=\"POST\" ACTION=\"/cgi-bin/statwell.cgi\">\n"
           "<TABLE BORDER=\"0\" CELLPADDING=\"10\" CELLSPACING=\"1\">\n"
           "<TR><TH ALIGN=\"left\">Cache Host:</TH><TD><INPUT NAME=\"host\" SIZE=30 VALUE=\"" +
           host +
           "\" LIST=\"hosts\"></TD></TR>\n"
           "<TR><TH ALIGN=\"left\">Cache Port:</TH><TD><INPUT NAME=\"port\" SIZE=30 VALUE=\"" +
           port +
           "\" LIST=\"ports\"></TD></TR>\n"
           "<TR><TH ALIGN=\"left\">Manager name:</TH><TD><INPUT NAME=\"user_name\" AUTOCOMPLETE=\"username\" "
           "SIZE=30 VALUE=\"" +
           user +
           "\"></TD></TR>\n"
           "<TR><TH ALIGN=\"left\">Password:</TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\" "
           "AUTOCOMPLETE=\"current-password\" SIZE=30 VALUE=\"\"></TD></TR>\n"
           "</TABLE><BR CLEAR=\"all\">\n"
           "<INPUT TYPE=\"submit\" VALUE=\"Continue...\">\n"
           "</FORM>\n"
           "<DATALIST ID=\"hosts\"><OPTION VALUE=\"127.0.0.1\"></DATALIST>\n"
           "<DATALIST ID=\"ports\"><OPTION VALUE=\"1\"></DATALIST>\n"
           "<P CLASS=\"fleet\"><A HREF=\"/cgi-bin/statwell.cgi?view=fleet\">The listed proxies side by side</A></P>\n" +
           expected_footer();
}

class Pages : public FixedRunValues {};

}  // namespace

TEST_F(Pages, LoginFormForNoRequestShowsTheDefaults)
{
    // Starts at -1, which serve_request is not expected to return here, so a status that was never
    // assigned fails the check below.
    int status = -1;
    std::string page = captured_output([&] { status = serve_request(nullptr); });
    // Without a request the form comes with status 1, while the same form asked for by
    // operation=authenticate comes with 0.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(page, expected_form("localhost", "3128", ""));
}

// The field values stand inside double-quoted VALUE attributes, so an unescaped quote in a host or
// manager name would end the attribute and let the rest in as markup. The third case sends all
// five escaped characters through the host: <h&"'> must come out as &lt;h&amp;&quot;&#39;&gt;.
TEST_F(Pages, AuthenticateShowsTheRequestWithoutItsPassword)
{
    // Port 81 goes in as a number and is expected back as text. The second case names neither
    // host, port nor manager and must give the same values as no request at all.
    struct Case {
        const char *tag;
        PageRequest *request;
        const char *host, *port, *user;
    } cases[] = {
        {"values of the request", new_request("proxy1", 81, "authenticate", "bob", "secret", nullptr), "proxy1", "81",
         "bob"},
        {"operation alone gets the defaults", keep_request(parse_request("operation=authenticate", nullptr)),
         "localhost", "3128", ""},
        {"hostile host and manager name escaped",
         new_request("<h&\"'>", 3128, "authenticate", "\"><script>x'</script>", nullptr, nullptr),
         "&lt;h&amp;&quot;&#39;&gt;", "3128", "&quot;&gt;&lt;script&gt;x&#39;&lt;/script&gt;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        int status = -1;
        std::string page = captured_output([&] { status = serve_request(c.request); });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(page, expected_form(c.host, c.port, c.user));
        // Only the first case carries this password; for the other two the check holds trivially.
        EXPECT_EQ(page.find("secret"), std::string::npos);
    }
}

// The operation is compared with regard to case: "authenticate" shows the form, but "Authenticate"
// is an operation like others and is sent on. The connection is refused, so the outcome is an
// error page and not the form.
TEST_F(Pages, CapitalAuthenticateGoesToTheProxy)
{
    // Nothing listens on port 1 of the loopback address.
    PageRequest *request = new_request("127.0.0.1", 1, "Authenticate", nullptr, nullptr, nullptr);
    int status = -1;
    // The sockets layer is started as the program's entry starts it.
    sockets_start_counted();
    std::string page = captured_output([&] { status = serve_request(request); });
    // Stopped once the request has been served, to pair with the start above.
    sockets_stop_counted();
    EXPECT_EQ(status, 1);
    // This title stands in the form's head and heading, so its absence shows that the form was not
    // written.
    EXPECT_EQ(page.find("Cache Manager Interface"), std::string::npos);
    // Only the start of the message is compared, because the system's error text after "connect: "
    // differs between platforms.
    EXPECT_NE(page.find("<P>\nconnect: "), std::string::npos) << page;
}

TEST_F(Pages, ErrorPageAndFooterEscapeTheirTexts)
{
    // The program's name appears in the footer, so markup in it tests the footer's escaping, while
    // the message passed below tests that of the error page.
    program_name = "<b>x&y</b>";
    std::string page = captured_output(
        [] { print_error_page(status_bad_gateway, "Unknown host: <img src=x onerror='a'>\n", nullptr); });
    // expected_footer gives the program's name unescaped, so its 10 characters, <b>x&y</b>, are
    // replaced by the escaped form. With a null request, "Try again" leads to the bare program
    // address, without a query.
    EXPECT_EQ(page,
              "Status: 502 Bad Gateway\r\n"
              "Content-type: text/html; charset=utf-8\r\n" +
                  page_headers +
                  "\r\n"
                  "<HTML><HEAD><TITLE>Cache Manager Error</TITLE>" +
                  expected_head_extras() +
                  "</HEAD>\n"
                  "<BODY><H1>Cache Manager Error</H1>\n"
                  "<P>\nUnknown host: &lt;img src=x onerror=&#39;a&#39;&gt;\n</P>\n"
                  "<P CLASS=\"page-links\"><A HREF=\"/cgi-bin/statwell.cgi\">Try again</A></P>\n" +
                  expected_footer().replace(expected_footer().find("<b>x&y</b>"), 10, "&lt;b&gt;x&amp;y&lt;/b&gt;"));
}

// "Try again" repeats the request's own operation. The link to the menu is added only when the
// request has a token; without one the retry link still carries an empty auth parameter.
TEST_F(Pages, ErrorPagesLeadOn)
{
    // Values are encoded twice for their place: first for the URL, so that "p<1" becomes p%3C1 and
    // "m&" becomes m%26, then for the attribute, where each separating & is written &amp;.
    struct Case {
        const char *tag;
        PageRequest *request;
        std::string links;
    } cases[] = {
        {"with a token: again, and back to the menu", new_request("p<1", 81, "info", "m&", "pw", "TOKEN"),
         "<P CLASS=\"page-links\"><A HREF=\"/cgi-bin/statwell.cgi?host=p%3C1&amp;port=81&amp;user_name=m%26&amp;"
         "operation=info&amp;auth=TOKEN\">Try again</A> <A HREF=\"/cgi-bin/statwell.cgi?host=p%3C1&amp;port=81&amp;"
         "user_name=m%26&amp;operation=menu&amp;auth=TOKEN\">Back to the menu</A></P>\n"},
        {"without one: again only", new_request("p", 81, "info", "m", nullptr, nullptr),
         "<P CLASS=\"page-links\"><A HREF=\"/cgi-bin/statwell.cgi?host=p&amp;port=81&amp;user_name=m&amp;"
         "operation=info&amp;auth=\">Try again</A></P>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string page = captured_output([&] { print_error_page(status_bad_gateway, "broken", c.request); });
        // The searched text joins message, links and the start of the log-out paragraph, so
        // nothing may stand between them. It also shows that the log-out paragraph is written with
        // and without a token.
        EXPECT_NE(page.find("broken</P>\n" + c.links + "<P CLASS=\"logout\">"), std::string::npos) << page;
        // The password must not reach the links; only the first case has one.
        EXPECT_EQ(page.find("pw"), std::string::npos);
    }
}

TEST_F(Pages, FooterGivesGreenwichTime)
{
    // 90000 seconds after the epoch is 2 January 1970, 01:00:00 GMT. In New York, five hours
    // behind, it is still 20:00 on 1 January, so a footer in local time would differ in both day
    // and hour.
    start_time = 86400 + 3600;
    test_set_variable("TZ", "America/New_York");
    // Makes the C library take up the changed TZ; without it, an earlier zone could stay in force
    // and local time might pass for GMT.
    tzset();
    std::string footer = captured_output([] { print_footer(nullptr); });
    EXPECT_NE(footer.find("Generated Fri, 02 Jan 1970 01:00:00 GMT, by statwell/"), std::string::npos) << footer;
}

// A refused token leads back to the form even when the operation was info, with host, port and
// manager name kept. The notice depends on the password: with one after the refused token, the
// request counts as a fresh login and no ended session is reported.
TEST_F(Pages, RefusedTokenEndsTheSessionWithTheFormFilledIn)
{
    use_test_key();
    struct Case {
        const char *tag;
        const char *query;
        int session_ended;
    } cases[] = {
        {"a token that does not open", "host=proxy1&port=81&user_name=bob&operation=info&auth=AAAAAAAAAAAAAAAAAAAAAAAA",
         1},
        {"a password after the refused token is a new login",
         "host=proxy1&port=81&user_name=bob&operation=authenticate&"
         "auth=AAAAAAAAAAAAAAAAAAAAAAAA&passwd=x",
         0},
        {"no token at all", "host=proxy1&port=81&user_name=bob&operation=authenticate", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = keep_request(parse_request(c.query, nullptr));
        int status = -1;
        std::string page = captured_output([&] { status = serve_request(request); });
        EXPECT_EQ(status, 0);
        std::string form = expected_form("proxy1", "81", "bob");
        // The notice belongs directly before the form element, so it is inserted there and the
        // rest of the page must stay the same byte for byte.
        if (c.session_ended)
            form.insert(form.find("<FORM "),
                        "<P CLASS=\"notice\">Your session has ended (expired, logged out, or made for another "
                        "proxy); log in again.</P>\n");
        EXPECT_EQ(page, form);
    }
}

// Log out carries the token, whose session it ends.
TEST_F(Pages, LogOutLinkNamesTheProxyTheManagerAndTheToken)
{
    PageRequest *request = new_request("proxy1", 81, "info", "b&b", "secret", "TOKEN");
    std::string footer = captured_output([&] { print_footer(request); });
    // Searching backward from position 0 can match only at the start, so this asks whether the
    // footer begins with the text. The manager name b&b must arrive as b%26b, or its & would start
    // a new parameter.
    EXPECT_EQ(footer.rfind("<P CLASS=\"logout\"><A HREF=\"/cgi-bin/statwell.cgi?host=proxy1&amp;port=81&amp;"
                           "user_name=b%26b&amp;operation=logout&amp;auth=TOKEN\">Log out</A></P>\n<HR>\n",
                           0),
              0u)
        << footer;
}

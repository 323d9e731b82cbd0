// The request text of a CGI run and its parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/memory.h"
#include "common/base64.h"
#include "statwell/request/parse_request.h"
#include "statwell/request/request_text.h"
#include "statwell/proxy/sockets_count.h"
#include "statwell/tests/test_support.h"

namespace {

std::string text_or_absent(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : "absent";
}

}  // namespace

TEST(ParseRequest, ParametersAndFormDecoding)
{
    use_test_key();
    struct Case {
        const char *tag;
        const char *text;
        const char *host;
        int port;
        const char *operation;
        const char *user_name;
    } cases[] = {
        {"keys in any case", "HOST=a&Port=81&USER_NAME=bob&Operation=info", "a", 81, "info", "bob"},
        {"empty host gets the default, empty operation is set", "host=&operation=", "localhost", 3128, "", nullptr},
        {"value keeps further '='", "host=b=c", "b=c", 3128, "", nullptr},
        {"parameter without '=' ignored", "host&user_name=x", "localhost", 3128, "", "x"},
        {"empty parameters skipped", "&&host=a&&", "a", 3128, "", nullptr},
        {"later replaces earlier", "host=a&host=b", "b", 3128, "", nullptr},
        {"percent and plus decoded", "host=%41%6a+b", "Aj b", 3128, "", nullptr},
        {"%00 and a lone '%' stay", "host=a%00b%zz%", "a%00b%zz%", 3128, "", nullptr},
        {"keys are decoded too", "us%65r_name=bob", "localhost", 3128, "", "bob"},
        {"a value decoding to blanks is not empty", "host=+", " ", 3128, "", nullptr},
        {"port without digits is the default", "port=abc", "localhost", 3128, "", nullptr},
        {"port beyond 16 bits kept", "port=70000", "localhost", 70000, "", nullptr},
        {"unknown keys ignored", "colour=red&x=", "localhost", 3128, "", nullptr},
        {"encoded separators inside a value", "operation=a%26b%3Dc", "localhost", 3128, "a&b=c", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = keep_request(parse_request(c.text, nullptr));
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(text_or_absent(request->host), text_or_absent(c.host));
        EXPECT_EQ(request->port, c.port);
        EXPECT_EQ(text_or_absent(request->operation), text_or_absent(c.operation));
        EXPECT_EQ(text_or_absent(request->user_name), text_or_absent(c.user_name));
        EXPECT_EQ(request->passwd, nullptr);
        EXPECT_EQ(request->auth, nullptr);
    }
    EXPECT_EQ(parse_request(nullptr, nullptr), nullptr);
    EXPECT_EQ(parse_request("", nullptr), nullptr);
}

TEST(ParseRequest, FormEncodedPasswordArrivesDecodedAndGetsAToken)
{
    use_test_key();
    PageRequest *request = keep_request(parse_request("passwd=pa%24%24+word&user_name=m", nullptr));
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->passwd, "pa$$ word");
    ASSERT_NE(request->auth, nullptr);
    // Sealed, not encoded: the password's Base64 (twelve characters, so no
    // random token holds it by chance) appears nowhere in the token.
    EXPECT_EQ(std::string(request->auth).find(to_base64("pa$$ word")), std::string::npos);
}

namespace {

// Sets or removes one CGI variable.
void set_variable(const char *name, const char *value)
{
    test_set_variable(name, value);
}

}  // namespace

TEST(ReadRequestText, MethodLengthAndQuery)
{
    std::string four_thousand(4000, 'a');
    struct Case {
        const char *tag;
        const char *method, *length, *query;
        std::string body;
        const char *expected;  // null: no request text
        PageStatus refusal;
    } cases[] = {
        {"POST body", "POST", "6", "host=q", "host=b", "host=b", status_ok},
        {"post in lower case", "post", "6", nullptr, "host=b", "host=b", status_ok},
        {"length 0 falls back to the query", "POST", "0", "host=a", "host=b", "host=a", status_ok},
        {"no length falls back to the query", "POST", nullptr, "host=a", "host=b", "host=a", status_ok},
        {"GET ignores the body", "GET", "6", "host=a", "host=b", "host=a", status_ok},
        {"GET ignores a length that is none", "GET", "6x", "host=a", "host=b", "host=a", status_ok},
        {"nothing at all", nullptr, nullptr, nullptr, "", nullptr, status_ok},
        {"short body: the bytes read", "POST", "100", nullptr, "host=b", "host=b", status_ok},
        {"body longer than announced: cut", "POST", "4", nullptr, "host=b", "host", status_ok},
        {"leading zeros are digits", "POST", "0004", nullptr, "host=b", "host", status_ok},
        {"largest body accepted", "POST", "65536", nullptr, "x", "x", status_ok},
        {"larger body refused unread", "POST", "65537", "host=a", "x", nullptr, status_content_too_large},
        {"a length of many digits is too large", "POST", "123456789012345678901234567890", "host=a", "x", nullptr,
         status_content_too_large},
        {"4000 characters are ordinary", "POST", "4000", nullptr, four_thousand, four_thousand.c_str(), status_ok},
        {"digits and more", "POST", "40x", "host=a", "host=b", nullptr, status_bad_request},
        {"a sign", "POST", "+6", "host=a", "host=b", nullptr, status_bad_request},
        {"a blank before", "POST", " 6", "host=a", "host=b", nullptr, status_bad_request},
        {"a blank after", "POST", "6 ", "host=a", "host=b", nullptr, status_bad_request},
        {"negative", "POST", "-1", "host=a", "host=b", nullptr, status_bad_request},
        {"no number", "POST", "abc", "host=a", "host=b", nullptr, status_bad_request},
        {"set but empty", "POST", "", "host=a", "host=b", nullptr, status_bad_request},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        set_variable("REQUEST_METHOD", c.method);
        set_variable("CONTENT_LENGTH", c.length);
        set_variable("QUERY_STRING", c.query);
        if (c.length != nullptr && getenv("CONTENT_LENGTH") == nullptr)
            continue;  // the Windows runtime cannot hold an empty variable
        FILE *input = scratch_file();
        ASSERT_NE(input, nullptr);
        fwrite(c.body.data(), 1, c.body.size(), input);
        fflush(input);
        rewind(input);
        PageStatus refusal = status_internal_error;
        char message[256] = "";
        char *text = read_request_text(input, 60, &refusal, message, sizeof message);
        fclose(input);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(text_or_absent(text), text_or_absent(c.expected));
        if (c.refusal == status_bad_request) {
            EXPECT_EQ(std::string(message), "The request's CONTENT_LENGTH \"" + std::string(c.length) +
                                                "\" is no length: it must be digits only.\n");
        }
        if (c.refusal == status_content_too_large) {
            EXPECT_EQ(std::string(message), "The request body is larger than 65536 bytes.\n");
        }
        xrelease(text);
    }
    set_variable("REQUEST_METHOD", nullptr);
    set_variable("CONTENT_LENGTH", nullptr);
    set_variable("QUERY_STRING", nullptr);
}

TEST(SocketsCount, CountsUsersAndKeepsAFailedStart)
{
    socket_users = 0;
    sockets_start_counted();
    EXPECT_EQ(socket_users, 1);
    sockets_start_counted();
    EXPECT_EQ(socket_users, 2);
    sockets_stop_counted();
    sockets_stop_counted();
    EXPECT_EQ(socket_users, 0);
    socket_users = -1;
    sockets_start_counted();
    sockets_stop_counted();
    EXPECT_EQ(socket_users, -1);
    socket_users = 0;
}

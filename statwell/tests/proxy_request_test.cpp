// The bytes of the cache_object request.
#include <gtest/gtest.h>

#include <string>

#include "statwell/query_proxy.h"
#include "statwell/tests/test_support.h"

TEST(ProxyRequest, ExactBytes)
{
    struct Case {
        const char *tag;
        PageRequest *request;
        const char *expected;
    } cases[] = {
        {"no password: request line, Accept, empty line",
         new_request("localhost", 3128, "", "manager", nullptr, nullptr),
         "GET cache_object://localhost/ HTTP/1.0\r\nAccept: */*\r\n\r\n"},
        {"password and manager name", new_request("10.0.0.1", 3128, "info", "manager", "secret", nullptr),
         "GET cache_object://10.0.0.1/info HTTP/1.0\r\nAccept: */*\r\n"
         "Authorization: Basic bWFuYWdlcjpzZWNyZXQ=\r\n"
         "Proxy-Authorization: Basic bWFuYWdlcjpzZWNyZXQ=\r\n\r\n"},
        {"password without manager name: a colon first", new_request("p", 1, "menu", nullptr, "secret", nullptr),
         "GET cache_object://p/menu HTTP/1.0\r\nAccept: */*\r\n"
         "Authorization: Basic OnNlY3JldA==\r\n"
         "Proxy-Authorization: Basic OnNlY3JldA==\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char buffer[2048];
        EXPECT_EQ(format_proxy_request(c.request, buffer, sizeof buffer), 1);
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

TEST(ProxyRequest, OverlongPartsAreRefusedWhole)
{
    std::string long_password(600, 'p');
    std::string long_operation(2100, 'o');
    struct Case {
        const char *tag;
        PageRequest *request;
        int fits;
    } cases[] = {
        {"credentials that fill the header lines", new_request("h", 1, "", "m", long_password.c_str(), nullptr), 0},
        {"operation longer than the request buffer", new_request("h", 1, long_operation.c_str(), nullptr, nullptr,
                                                                 nullptr),
         0},
        {"long but fitting credentials", new_request("h", 1, "", "m", long_password.substr(0, 300).c_str(), nullptr),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char buffer[2048];
        EXPECT_EQ(format_proxy_request(c.request, buffer, sizeof buffer), c.fits);
        if (!c.fits) {
            EXPECT_STREQ(buffer, "");
        }
    }
}

TEST(ProxyRequest, OverlongRequestGivesTheErrorPage)
{
    std::string long_operation(2100, 'o');
    PageRequest *request = new_request("127.0.0.1", 1, long_operation.c_str(), nullptr, nullptr, nullptr);
    int status = -1;
    std::string page = captured_output([&] { status = query_proxy(request); });
    EXPECT_EQ(status, 1);
    EXPECT_NE(page.find("<P>\nThe request is too long for the proxy"), std::string::npos) << page;
}

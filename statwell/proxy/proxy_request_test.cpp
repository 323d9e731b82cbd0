// The bytes of the cache_object request.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "common/test_platform.h"
#include "statwell/proxy/proxy_address.h"
#include "statwell/proxy/query_proxy.h"
#include "statwell/proxy/send_all.h"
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
        {"bare IPv6 literal: brackets added", new_request("fd00::1", 3128, "info", nullptr, nullptr, nullptr),
         "GET cache_object://[fd00::1]/info HTTP/1.0\r\nAccept: */*\r\n\r\n"},
        {"bracketed IPv6 literal: as given", new_request("[::1]", 3128, "", nullptr, nullptr, nullptr),
         "GET cache_object://[::1]/ HTTP/1.0\r\nAccept: */*\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char buffer[2048];
        EXPECT_EQ(format_proxy_request(c.request, buffer, sizeof buffer), 1);
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

TEST(ProxyRequest, UnsendablePartsAreRefusedWhole)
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
        {"line break in the operation", new_request("h", 1, "info\r\nX-Smuggled: 1", nullptr, nullptr, nullptr), 0},
        {"blank in the operation", new_request("h", 1, "a b", nullptr, nullptr, nullptr), 0},
        {"tab in the host", new_request("h\tx", 1, "", nullptr, nullptr, nullptr), 0},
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
    EXPECT_NE(page.find("<P>\nThe request cannot be sent to the proxy"), std::string::npos) << page;
}

// Only literals here: a name would be looked up outside the test's control.
TEST(ProxyAddress, Literals)
{
    struct Case {
        const char *tag;
        const char *host;
        int port;
        int family;
        const char *address;  // as inet_ntop writes it
        unsigned short port_used;
    } cases[] = {
        {"bare IPv6 literal", "::1", 3128, AF_INET6, "::1", 3128},
        {"bracketed IPv6 literal", "[fd00::2:1]", 3128, AF_INET6, "fd00::2:1", 3128},
        {"IPv4-mapped literal stays IPv6", "[::ffff:10.0.0.1]", 81, AF_INET6, "::ffff:10.0.0.1", 81},
        {"IPv6 port from its low 16 bits", "::1", 65536 + 80, AF_INET6, "::1", 80},
        {"dotted quad", "10.0.0.1", 3128, AF_INET, "10.0.0.1", 3128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        SocketAddress address;
        ASSERT_EQ(proxy_address(c.host, c.port, &address), 0);
        ASSERT_EQ(address.any.sa_family, c.family);
        char text[64] = "";
        const void *bytes = c.family == AF_INET6 ? static_cast<const void *>(&address.ipv6.sin6_addr)
                                                 : static_cast<const void *>(&address.ipv4.sin_addr);
        inet_ntop(c.family, bytes, text, sizeof text);
        EXPECT_STREQ(text, c.address);
        EXPECT_EQ(ntohs(c.family == AF_INET6 ? address.ipv6.sin6_port : address.ipv4.sin_port), c.port_used);
        EXPECT_EQ(address.length, c.family == AF_INET6 ? sizeof address.ipv6 : sizeof address.ipv4);
    }
}

TEST(SendAll, ContinuesAfterPartialSends)
{
    socket_handle pair[2];
    ASSERT_EQ(test_socket_pair(pair), 0);
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&small), sizeof small);
    std::string block(1 << 20, 'x');
    for (size_t i = 0; i < block.size(); i += 997)
        block[i] = static_cast<char>('a' + i % 26);
    std::string got;
    std::thread reader([&] {
        char buffer[1000];
        int n;
        while ((n = static_cast<int>(recv(pair[1], buffer, sizeof buffer, 0))) > 0)
            got.append(buffer, static_cast<size_t>(n));
    });
    EXPECT_EQ(send_all(pair[0], block.data(), block.size()), 0);
    socket_close(pair[0]);
    reader.join();
    socket_close(pair[1]);
    EXPECT_EQ(got, block);
}

TEST(SendAll, GonePeerIsAnErrorNotASignal)
{
    socket_handle pair[2];
    ASSERT_EQ(test_socket_pair(pair), 0);
    socket_close(pair[1]);
    // A TCP peer's reset comes back only after a first send has reached it,
    // so a send may still succeed before the ones that fail.
    errno = 0;
    int result = 0;
    for (int attempt = 0; attempt < 50 && result == 0; attempt++) {
        result = send_all(pair[0], "GET", 3);
        if (result == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, test_peer_gone_error());
    socket_close(pair[0]);
}

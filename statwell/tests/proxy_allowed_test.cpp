// The list of proxies that statwell may contact.
#include <gtest/gtest.h>

#include "statwell/proxy_allowed.h"

TEST(ProxyList, Entries)
{
    struct Case {
        const char *tag;
        const char *list;
        const char *host;
        int port;
        int allowed;
    } cases[] = {
        {"host and port", "proxy1:3128", "proxy1", 3128, 1},
        {"another port of a listed host", "proxy1:3128", "proxy1", 3129, 0},
        {"another host on a listed port", "proxy1:3128", "proxy2", 3128, 0},
        {"host compared ignoring case", "Proxy1.Example:8080", "PROXY1.example", 8080, 1},
        {"no port means 3128", "proxy1", "proxy1", 3128, 1},
        {"... and only 3128", "proxy1", "proxy1", 80, 0},
        {"commas, blanks and tabs between entries", " a:1 ,b:2,\tc:3 , ", "c", 3, 1},
        {"names, not addresses: no look-up", "localhost:3128", "127.0.0.1", 3128, 0},
        {"a prefix of a listed host is another host", "proxy10:3128", "proxy1", 3128, 0},
        {"bracketed IPv6 with a port", "[::1]:8080", "::1", 8080, 1},
        {"bracketed IPv6 without a port", "[::1]", "::1", 3128, 1},
        {"bare IPv6 is a host with port 3128", "fe80::1", "fe80::1", 3128, 1},
        {"the request's literal in brackets", "[::1]:8080", "[::1]", 8080, 1},
        {"... and a bare entry too", "fe80::1", "[FE80::1]", 3128, 1},
        {"only one pair of brackets comes off", "[::1]", "[[::1]]", 3128, 0},
        {"empty list allows nothing", "", "localhost", 3128, 0},
        {"only separators", " , ", "localhost", 3128, 0},
        {"port 0 is no port", "h:0", "h", 0, 0},
        {"port above 65535", "h:65536", "h", 65536, 0},
        {"port with a sign", "h:+80", "h", 80, 0},
        {"port with letters", "h:80x", "h", 80, 0},
        {"empty port", "h:", "h", 3128, 0},
        {"empty host", ":80", "", 80, 0},
        {"bad entry does not spoil the others", "h:x,g:81", "g", 81, 1},
        {"bracket never closed", "[::1:80", "::1:80", 3128, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(proxy_list_allows(c.list, c.host, c.port), c.allowed);
    }
}

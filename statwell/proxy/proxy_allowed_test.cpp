// The list of proxies that statwell may contact.
#include <gtest/gtest.h>

#include "statwell/proxy/proxy_allowed.h"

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
        {"a name in brackets is no name of the host", "localhost", "[localhost]", 3128, 0},
        {"... nor an entry", "[localhost]:3128,[localhost]", "localhost", 3128, 0},
        {"IPv4 in brackets is no IPv6 literal", "127.0.0.1", "[127.0.0.1]", 3128, 0},
        {"a host name of other bytes allows nothing", "h%41:80", "h%41", 80, 0},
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

TEST(ProxyList, SettingUnsetAllowsTheDefaultProxyOnly)
{
    struct Case {
        const char *tag;
        const char *setting;  // null: unset
        const char *host;
        int port;
        int allowed;
    } cases[] = {
        {"unset: localhost", nullptr, "LocalHost", 3128, 1},
        {"unset: 127.0.0.1", nullptr, "127.0.0.1", 3128, 1},
        {"unset: [::1]", nullptr, "[::1]", 3128, 1},
        {"unset: ::1", nullptr, "::1", 3128, 1},
        {"unset: another port", nullptr, "localhost", 3129, 0},
        {"unset: another host", nullptr, "proxy1.example", 3128, 0},
        {"unset: another name of the loopback", nullptr, "127.0.0.2", 3128, 0},
        {"unset: a name in brackets", nullptr, "[localhost]", 3128, 0},
        {"*: any host and port", "*", "10.1.2.3", 22, 1},
        {"* among entries is no entry", "*, localhost:1", "10.1.2.3", 22, 0},
        {"set to a list: the list", "proxy1.example:8080", "proxy1.example", 8080, 1},
        {"set to a list: no default beside it", "proxy1.example:8080", "localhost", 3128, 0},
        {"set but empty: nothing", "", "localhost", 3128, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(proxy_setting_allows(c.setting, c.host, c.port), c.allowed);
    }
}

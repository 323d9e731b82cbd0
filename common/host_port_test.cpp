// Tests of reading one "host:port" item of a list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/host_port.h"

TEST(HostPort, OneItemOfAList)
{
    struct Case {
        const char *tag;
        const char *text;
        int bare_ipv6;
        const char *host;    // "" when the item is none
        int port;            // 7 when the item names none
        const char *reason;  // the start of the reason, or "" for none
    } cases[] = {
        {"name", "proxy1.example", 0, "proxy1.example", 7, ""},
        {"name and port", "Proxy_1:8080", 0, "Proxy_1", 8080, ""},
        {"dotted quad and port", "127.0.0.1:3128", 0, "127.0.0.1", 3128, ""},
        {"IPv6 in brackets", "[::1]", 0, "::1", 7, ""},
        {"IPv6 in brackets with a port", "[FE80::1]:65535", 0, "FE80::1", 65535, ""},
        {"mapped IPv4 in brackets", "[::ffff:127.0.0.1]:1", 0, "::ffff:127.0.0.1", 1, ""},
        {"leading zeros of a port", "h:0080", 0, "h", 80, ""},
        {"bare IPv6 when allowed", "fe80::1", 1, "fe80::1", 7, ""},
        {"bare IPv6 otherwise", "fe80::1", 0, "", 7, "a port is"},
        {"bare IPv6 of other bytes", "fe80::x", 1, "", 7, "an IPv6 address holds"},
        {"a name in brackets", "[localhost]:3128", 1, "", 7, "brackets hold an IPv6"},
        {"IPv4 in brackets", "[127.0.0.1]", 0, "", 7, "brackets hold an IPv6"},
        {"empty brackets", "[]:80", 0, "", 7, "it names no host"},
        {"bracket never closed", "[::1:80", 1, "", 7, "an opening bracket"},
        {"something after the brackets", "[::1]80", 0, "", 7, "a port follows"},
        {"colon without a port", "h:", 0, "", 7, "a port follows"},
        {"no host", ":80", 0, "", 7, "it names no host"},
        {"empty", "", 1, "", 7, "it names no host"},
        {"port 0", "h:0", 0, "", 7, "a port is"},
        {"port 65536", "h:65536", 0, "", 7, "a port is"},
        {"port with a sign", "h:+80", 0, "", 7, "a port is"},
        {"port with a blank", "h: 80", 0, "", 7, "a port is"},
        {"port with letters", "h:80x", 0, "", 7, "a port is"},
        {"port of many digits", "h:000000080", 0, "", 7, "a port is"},
        {"name with a slash", "h/x:80", 0, "", 7, "a host name holds"},
        {"name with a percent sign", "h%41", 0, "", 7, "a host name holds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char host[64] = "x";
        int port = 7;
        const char *reason = host_port_read(c.text, strlen(c.text), c.bare_ipv6, host, sizeof host, &port);
        EXPECT_EQ(std::string(reason ? reason : "").substr(0, strlen(c.reason)), c.reason);
        EXPECT_EQ(reason == nullptr, c.reason[0] == '\0');
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    // Only the bytes given are read: a port is not read on into the text
    // after the item, nor a host past its room.
    char host[8];
    int port = 7;
    EXPECT_EQ(host_port_read("h:1234", 3, 0, host, sizeof host, &port), nullptr);
    EXPECT_EQ(port, 1);
    EXPECT_NE(host_port_read("eightchr", 8, 0, host, sizeof host, &port), nullptr);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(host_port_read("sevench", 7, 0, host, sizeof host, &port), nullptr);
    EXPECT_STREQ(host, "sevench");
}

// Tests of the reading of the configuration text as hosts or LDAP URLs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/dirbind/server_list.h"

TEST(ServerList, Table)
{
    struct Case {
        const char *tag;
        const char *text;
        int well_formed;
        const char *servers;  // URL lists: the servers read, "s" marking ldaps
        const char *problem;  // the start of the problem text
    } cases[] = {
        {"one host", "ldap.example.org", 1, "", ""},
        {"host and port", "ldap.example.org:1389", 1, "", ""},
        {"hosts by blanks and commas", "a.example b.example:1389,c_1", 1, "", ""},
        {"bracketed IPv6", "[::1]:389", 1, "", ""},
        {"empty", "", 0, "", "it names no server"},
        {"only separators", " , ", 0, "", "it names no server"},
        {"a slash in a host", "ldap.example.org/", 0, "", "item 1 (\"ldap.example.org/\"): a host name"},
        {"port not a number", "a b:x", 0, "", "item 2 (\"b:x\"): a port"},
        {"port too large", "a:65536", 0, "", "item 1 (\"a:65536\"): a port"},
        {"port zero", "a:0", 0, "", "item 1 (\"a:0\"): a port"},
        {"colon without port", "a:", 0, "", "item 1 (\"a:\"): a port follows"},
        {"no host", ":389", 0, "", "item 1 (\":389\"): it names no host"},
        {"control byte shown as ?", "a\tb", 0, "", "item 1 (\"a?b\"): a host name"},
        {"ldap URL", "ldap://ldap.example.org", 1, "ldap.example.org:389", ""},
        {"ldaps URL with slash", "ldaps://ldap.example.org/", 1, "s ldap.example.org:636", ""},
        {"scheme in capitals", "LDAPS://h:1636", 1, "s h:1636", ""},
        {"several URLs", "ldap://a:1389 ldaps://[::1],ldap://b/", 1, "a:1389 s ::1:636 b:389", ""},
        {"URL with a base", "ldap://h/ou=people,o=example", 0, "", "item 1 (\"ldap://h/ou=people\"): a URL ends"},
        {"a host among URLs", "ldap://a h", 0, "", "item 2 (\"h\"): it is not a URL"},
        {"other scheme", "ldapi://%2fvar%2frun", 0, "", "item 1 (\"ldapi://%2fvar%2frun\"): the scheme"},
        {"URL without host", "ldap:///", 0, "", "item 1 (\"ldap:///\"): it names no host"},
        {"password never quoted", "ldap://admin:s3cret@h", 0, "", "item 1: a host holds no user or password"},
        {"open bracket", "ldap://[::1", 0, "", "item 1 (\"ldap://[::1\"): an opening bracket"},
        {"a name in brackets", "ldap://[ldap.example.org]", 0, "", "item 1 (\"ldap://[ldap.example.org]\"): brackets"},
        {"IPv4 in brackets", "[127.0.0.1]:389", 0, "", "item 1 (\"[127.0.0.1]:389\"): brackets hold an IPv6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        ServerList list;
        char problem[server_list_problem_size];
        EXPECT_EQ(server_list_read(c.text, &list, problem, sizeof problem), c.well_formed);
        EXPECT_EQ(std::string(problem).substr(0, strlen(c.problem)), c.problem) << problem;
        EXPECT_EQ(std::string(problem).find("s3cret"), std::string::npos);
        std::string servers;
        for (int i = 0; i < list.count; i++)
            servers += std::string(i ? " " : "") + (list.servers[i].secure ? "s " : "") + list.servers[i].host + ":" +
                       std::to_string(list.servers[i].port);
        EXPECT_EQ(servers, c.servers);
        server_list_release(&list);
    }
}

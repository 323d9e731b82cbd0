// Tests of the bind DN built for a user name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/dirbind/bind_dn.h"

TEST(BindDn, BuildsOneComponentForTheUser)
{
    char dn[bind_dn_size];
    ASSERT_EQ(build_bind_dn(dn, sizeof dn, "alice", "ou=people,o=example"), 1);
    EXPECT_STREQ(dn, "uid=alice, ou=people,o=example");
    ASSERT_EQ(build_bind_dn(dn, sizeof dn, "alice, ou=people", "ou=people,o=example"), 1);
    EXPECT_STREQ(dn, "uid=alice\\, ou=people, ou=people,o=example");
    ASSERT_EQ(build_bind_dn(dn, sizeof dn, "a+cn=b", "o=x"), 1);
    EXPECT_STREQ(dn, "uid=a\\+cn=b, o=x");
}

TEST(BindDn, LongestNameFitsAndOneMoreIsRefused)
{
    const char *base = "ou=people,o=example";
    // "uid=" + name + ", " + base must stay within 255 characters.
    size_t room = 255 - strlen("uid=") - strlen(", ") - strlen(base);
    char dn[bind_dn_size];
    std::string name(room, 'a');
    ASSERT_EQ(build_bind_dn(dn, sizeof dn, name.c_str(), base), 1);
    EXPECT_EQ(strlen(dn), 255u);

    std::string longer(room + 1, 'a');
    EXPECT_EQ(build_bind_dn(dn, sizeof dn, longer.c_str(), base), 0);
    EXPECT_STREQ(dn, "");
    // Escapes count: a name that fits unescaped but not escaped is refused.
    std::string commas(room - 1, 'a');
    commas += ",";
    EXPECT_EQ(build_bind_dn(dn, sizeof dn, commas.c_str(), base), 0);
    EXPECT_STREQ(dn, "");
}

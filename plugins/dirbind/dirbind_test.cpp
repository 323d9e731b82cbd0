// Tests of the directory authenticator's own logic: the escaping of a user
// name, the bind DN, and the requests over a fake directory that records
// every bind the plug-in asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_platform.h"
#include "plugins/dirbind/bind_dn.h"
#include "plugins/dirbind/directory_bind.h"
#include "plugins/dirbind/dn_escape.h"
#include "plugins/plugin_api.h"

namespace {

struct BindCall {
    std::string host;
    int port;
    std::string dn;
    std::string password;
};

std::vector<BindCall> bind_calls;
int bind_answer = 1;

struct Replies {
    std::vector<std::string> texts;
};

int PLUGIN_CALL record_reply(void *cookie, const char *reply)
{
    static_cast<Replies *>(cookie)->texts.push_back(reply);
    return 0;
}

// One request; returns its single reply, or a marker if there was not exactly one.
std::string authenticate(const char *user, const char *password)
{
    Replies replies;
    EXPECT_EQ(Authenticate(user, password, &replies, record_reply), 0);
    if (replies.texts.size() != 1)
        return "<" + std::to_string(replies.texts.size()) + " replies>";
    return replies.texts[0];
}

}  // namespace

// The fake directory layer.
void directory_prepare(void) {}

int directory_simple_bind(const char *host, int port, const char *dn, const char *password)
{
    bind_calls.push_back({host, port, dn, password});
    return bind_answer;
}

TEST(DnEscape, Table)
{
    struct Case {
        const char *tag;
        const char *value;
        const char *expected;
    } cases[] = {
        {"plain", "alice", "alice"},
        {"empty", "", ""},
        {"quotation mark", "a\"b", "a\\\"b"},
        {"plus", "a+b", "a\\+b"},
        {"comma", "a,b", "a\\,b"},
        {"semicolon", "a;b", "a\\;b"},
        {"less-than", "a<b", "a\\<b"},
        {"greater-than", "a>b", "a\\>b"},
        {"backslash", "a\\b", "a\\\\b"},
        {"all specials in a row", "\"+,;<>\\", "\\\"\\+\\,\\;\\<\\>\\\\"},
        {"leading blank", " a", "\\ a"},
        {"leading number sign", "#a", "\\#a"},
        {"number sign inside stays", "a#b", "a#b"},
        {"trailing blank", "a ", "a\\ "},
        {"inner blank stays", "a b", "a b"},
        {"one blank", " ", "\\ "},
        {"only blanks", "   ", "\\  \\ "},
        {"number sign and trailing blank", "# ", "\\#\\ "},
        {"equals sign stays", "a=b", "a=b"},
        {"line feed and carriage return", "a\r\nb", "a\\0D\\0Ab"},
        {"tab, unit separator, delete", "\t\x1f\x7f", "\\09\\1F\\7F"},
        {"UTF-8 passes", "j\xc3\xb6rg", "j\xc3\xb6rg"},
        {"injection attempt", "alice, ou=people", "alice\\, ou=people"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char out[64] = "";
        EXPECT_EQ(dn_escape_value_append(out, sizeof out, c.value), 1);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(DnEscape, AppendsAndNeverSplitsAnEscapeWhenCut)
{
    char out[6] = "x=";
    EXPECT_EQ(dn_escape_value_append(out, sizeof out, "ab,c"), 0);
    EXPECT_STREQ(out, "x=ab");  // "\," did not fit whole, so neither half went in
    char exact[7] = "x=";
    EXPECT_EQ(dn_escape_value_append(exact, sizeof exact, "ab,"), 1);
    EXPECT_STREQ(exact, "x=ab\\,");
    char hex[6] = "x=";
    EXPECT_EQ(dn_escape_value_append(hex, sizeof hex, "a\n"), 0);
    EXPECT_STREQ(hex, "x=a");
}

TEST(BindDn, BuildsOneComponentForTheUser)
{
    char dn[BIND_DN_SIZE];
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
    char dn[BIND_DN_SIZE];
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

// Runs first in its own process under ctest; in one process it still runs
// before any test that calls Init.
TEST(Requests, BeforeInitAreRefusedWithoutBinding)
{
    bind_calls.clear();
    EXPECT_EQ(authenticate("alice", "secret"), "ERR");
    EXPECT_TRUE(bind_calls.empty());
}

TEST(Requests, BindAsTheUserAndReplyWithTheOutcome)
{
    test_set_variable("DIRBIND_PEOPLE_BASE", nullptr);
    char host[] = "ldap.example:1389 backup.example";
    EXPECT_EQ(Init(host), 0);
    host[0] = 'X';  // Init keeps its own copy

    bind_calls.clear();
    bind_answer = 1;
    EXPECT_EQ(authenticate("alice", "secret"), "OK");
    bind_answer = 0;
    EXPECT_EQ(authenticate("alice", "wrong"), "ERR");
    ASSERT_EQ(bind_calls.size(), 2u);
    EXPECT_EQ(bind_calls[0].host, "ldap.example:1389 backup.example");
    EXPECT_EQ(bind_calls[0].port, 389);
    EXPECT_EQ(bind_calls[0].dn, "uid=alice, ou=people,o=built-in");
    EXPECT_EQ(bind_calls[0].password, "secret");
    EXPECT_EQ(bind_calls[1].password, "wrong");
}

TEST(Requests, RefusedWithoutBinding)
{
    test_set_variable("DIRBIND_PEOPLE_BASE", nullptr);
    Init("127.0.0.1");
    bind_answer = 1;  // a bind, were one made, would succeed
    // 228 characters fit beside "uid=", ", " and the base; escaped they are 236.
    std::string too_long(220, 'a');
    too_long += ",,,,,,,,";
    struct Case {
        const char *tag;
        const char *user;
        const char *password;
    } cases[] = {
        {"empty password", "alice", ""},
        {"null password", "alice", nullptr},
        {"null user", nullptr, "secret"},
        {"bind DN longer than 255", too_long.c_str(), "secret"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        bind_calls.clear();
        EXPECT_EQ(authenticate(c.user, c.password), "ERR");
        EXPECT_TRUE(bind_calls.empty());
    }
    // A null callback has nowhere to reply; the request does nothing.
    bind_calls.clear();
    EXPECT_EQ(Authenticate("alice", "secret", nullptr, nullptr), 0);
    EXPECT_TRUE(bind_calls.empty());
}

TEST(Requests, PeopleBaseFromTheEnvironmentIsReadAtEachInit)
{
    struct Case {
        const char *tag;
        const char *environment;  // null: unset
        const char *expected_dn;
    } cases[] = {
        {"set", "ou=staff,o=other", "uid=bob, ou=staff,o=other"},
        {"unset gives the built-in base", nullptr, "uid=bob, ou=people,o=built-in"},
        {"empty gives the built-in base", "", "uid=bob, ou=people,o=built-in"},
        {"set again", "ou=people,o=third", "uid=bob, ou=people,o=third"},
    };
    bind_answer = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        test_set_variable("DIRBIND_PEOPLE_BASE", c.environment);
        Init("127.0.0.1");
        // Changing the environment after Init changes nothing until the next Init.
        test_set_variable("DIRBIND_PEOPLE_BASE", "ou=later,o=ignored");
        bind_calls.clear();
        EXPECT_EQ(authenticate("bob", "pw"), "OK");
        ASSERT_EQ(bind_calls.size(), 1u);
        EXPECT_EQ(bind_calls[0].dn, c.expected_dn);
    }
    test_set_variable("DIRBIND_PEOPLE_BASE", nullptr);
}

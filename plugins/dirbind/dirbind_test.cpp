// Tests of the directory authenticator's own logic: the escaping of a user
// name, the bind DN, and the requests over a fake directory that records
// every bind the plug-in asks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/sockets.h"
#include "common/test_platform.h"
#include "plugins/dirbind/bind_dn.h"
#include "plugins/dirbind/directory_bind.h"
#include "plugins/dirbind/dn_escape.h"
#include "plugins/dirbind/filter_escape.h"
#include "plugins/dirbind/port_answers.h"
#include "plugins/dirbind/server_list.h"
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

// The fake directory layer: records every open, bind, search and close in
// events, and every bind in bind_calls with the host text and port of its
// link. A bind succeeds when bind_answer says so, unless bind_answers names
// its DN; an open gives open_answer; a search gives search_answer and, for
// one entry, found_dn. Reading the naming attribute of an entry gives
// name_answer when it is set, else a match when the name is the one the
// entry holds (entry_name; the empty text for whatever name is asked).
namespace {

int name_answer = 2;  // neither outcome: answer by entry_name
std::string entry_name;

DirectoryTarget opened_target;
int open_answer = directory_opened;
std::map<std::string, int> bind_answers;
int search_answer = directory_found_one;
std::string found_dn = "uid=found,ou=unit,o=example";
std::vector<std::string> events;
int open_links;
// The operation after which the fake's server goes away ("bind", "search",
// "read"; empty for never): it fails, and the link is lost from then on.
std::string lost_after;
int link_lost;

std::string target_host(const DirectoryTarget &target)
{
    if (target.host_list != nullptr)
        return target.host_list;
    std::string urls;
    for (int i = 0; i < target.server_count; i++)
        urls += std::string(i ? " " : "") + (target.servers[i].secure ? "ldaps://" : "ldap://") +
                target.servers[i].host + ":" + std::to_string(target.servers[i].port);
    return urls;
}

}  // namespace

void directory_prepare(void) {}

namespace {

// Whether the fake's library bounds StartTLS, as OpenLDAP does.
int start_tls_bounded = 1;

}  // namespace

int directory_start_tls_bounded(void)
{
    return start_tls_bounded;
}

int directory_open(const DirectoryTarget *target, DirectoryLink *link, char *detail, size_t size)
{
    opened_target = *target;
    events.push_back("open " + target_host(*target) + (target->start_tls ? " starttls" : "") + " timeout " +
                     std::to_string(target->timeout_seconds));
    snprintf(detail, size, "%s",
             open_answer == directory_opened        ? ""
             : open_answer == directory_unreachable ? "Can't contact LDAP server"
                                                    : "certificate not trusted");
    if (open_answer != directory_opened)
        return open_answer;
    open_links++;
    link_lost = 0;
    link->handle = &opened_target;
    return directory_opened;
}

// Whether the fake's server goes away at the operation named kind.
int goes_away(const char *kind)
{
    if (lost_after == kind)
        link_lost = 1;
    return link_lost;
}

int directory_link_lost(const DirectoryLink *)
{
    return link_lost;
}

int directory_bind(DirectoryLink *, const char *dn, const char *password, char *detail, size_t size)
{
    events.push_back(std::string("bind ") + dn);
    bind_calls.push_back({target_host(opened_target), opened_target.port, dn, password});
    auto answer = bind_answers.find(dn);
    int accepted = answer != bind_answers.end() ? answer->second : bind_answer;
    if (goes_away("bind")) {
        snprintf(detail, size, "Can't contact LDAP server");
        return 0;
    }
    snprintf(detail, size, "%s", accepted ? "" : "Invalid credentials");
    return accepted;
}

int directory_find_entry(DirectoryLink *, const char *base, const char *filter, char *dn, size_t size)
{
    events.push_back(std::string("search ") + base + " " + filter);
    if (goes_away("search")) {
        snprintf(dn, size, "%s", "");
        return directory_search_failed;
    }
    snprintf(dn, size, "%s", search_answer == directory_found_one ? found_dn.c_str() : "");
    return search_answer;
}

int directory_entry_names(DirectoryLink *, const char *dn, const char *attribute, const char *name, char *detail,
                          size_t size)
{
    events.push_back(std::string("read ") + dn + " " + attribute);
    if (goes_away("read")) {
        snprintf(detail, size, "Can't contact LDAP server");
        return directory_name_unread;
    }
    int found = name_answer != 2                           ? name_answer
                : entry_name.empty() || entry_name == name ? directory_name_matches
                                                           : directory_name_differs;
    snprintf(detail, size, "%s", found == directory_name_unread ? "Insufficient access" : "");
    return found;
}

const char *directory_trust_source(void)
{
    return "the fake's authorities";
}

void directory_close(DirectoryLink *link)
{
    events.push_back("close");
    open_links--;
    link->handle = nullptr;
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
        // The directory would take these for "alice".
        {"leading blank", " alice", "secret"},
        {"trailing blank", "alice ", "secret"},
        {"two trailing blanks", "alice  ", "secret"},
        {"only a blank", " ", "secret"},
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

TEST(FilterEscape, Table)
{
    struct Case {
        const char *tag;
        const char *value;
        const char *expected;
    } cases[] = {
        {"plain", "alice", "alice"},
        {"asterisk", "al*", "al\\2a"},
        {"parentheses", "a)(uid=*", "a\\29\\28uid=\\2a"},
        {"backslash", "a\\b", "a\\5cb"},
        {"UTF-8 bytes", "j\xc3\xb6rg", "j\\c3\\b6rg"},
        {"DN specials stay", "a,b+c=d", "a,b+c=d"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char out[64] = "";
        EXPECT_EQ(filter_escape_value_append(out, sizeof out, c.value), 1);
        EXPECT_STREQ(out, c.expected);
    }
    char cut[6] = "ab";
    EXPECT_EQ(filter_escape_value_append(cut, sizeof cut, "c*"), 0);
    EXPECT_STREQ(cut, "abc");  // "\2a" did not fit whole, so none of it went in
}

TEST(FilterEscape, EveryPlaceholderTakesTheEscapedName)
{
    char filter[search_filter_size];
    ASSERT_EQ(build_search_filter(filter, sizeof filter, "(|(uid=%s)(mail=%s))", "a*"), 1);
    EXPECT_STREQ(filter, "(|(uid=a\\2a)(mail=a\\2a))");
    ASSERT_EQ(build_search_filter(filter, sizeof filter, "(cn=100%)(uid=%s)", "%s"), 1);
    EXPECT_STREQ(filter, "(cn=100%)(uid=%s)");  // the name is not read again

    std::string name(400, '*');  // escaped, 1200 bytes
    EXPECT_EQ(build_search_filter(filter, sizeof filter, "(uid=%s)", name.c_str()), 0);
    EXPECT_STREQ(filter, "");
    char small[10];
    EXPECT_EQ(build_search_filter(small, sizeof small, "(sAMAccountName=%s)", "a"), 0);
    EXPECT_STREQ(small, "");
}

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

namespace {

const char *const dirbind_variables[] = {"DIRBIND_PEOPLE_BASE",   "DIRBIND_TIMEOUT",   "DIRBIND_STARTTLS",
                                         "DIRBIND_SEARCH_FILTER", "DIRBIND_SEARCH_DN", "DIRBIND_SEARCH_PASSWORD_FILE",
                                         "DIRBIND_NAME_ATTRIBUTE"};

// Runs Init with the given variables set (all others of dirbind unset) and
// returns what it wrote to standard error.
std::string init_with(const char *text, std::vector<std::pair<const char *, const char *>> variables)
{
    for (const char *name : dirbind_variables)
        test_set_variable(name, nullptr);
    for (const auto &variable : variables)
        test_set_variable(variable.first, variable.second);
    testing::internal::CaptureStderr();
    Init(text);
    return testing::internal::GetCapturedStderr();
}

// The first words of the line that says no server answers.
const std::string no_server_answers =
    "dirbind: no directory server answers (each is down, unreachable or silent), so every user is refused until "
    "one does: ";

// The password files made so far; removed when the test process ends.
std::vector<std::string> password_files;

void remove_password_files(void)
{
    for (const std::string &path : password_files)
        std::remove(path.c_str());
}

// A password file of the test's own.
std::string password_file(const char *contents)
{
    if (password_files.empty())
        atexit(remove_password_files);
    std::string path = testing::TempDir() + "dirbind_password_" + std::to_string(getpid()) + "_" +
                       std::to_string(password_files.size());
    password_files.push_back(path);
    FILE *file = fopen(path.c_str(), "w");
    fputs(contents, file);
    fclose(file);
    return path;
}

// One request; returns its reply followed by the events it caused.
std::string request(const char *user, const char *password)
{
    events.clear();
    std::string reply = authenticate(user, password);
    for (const std::string &event : events)
        reply += " | " + event;
    return reply;
}

}  // namespace

TEST(Settings, TimeOutAndTlsReachEveryLink)
{
    bind_answer = 1;
    struct Case {
        const char *tag;
        const char *text;
        std::vector<std::pair<const char *, const char *>> variables;
        const char *expected;
        const char *diagnostic;  // a piece of the one line expected, or "" for silence
    } cases[] = {
        {"defaults",
         "h",
         {},
         "OK | open h timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         ""},
        {"time-out set",
         "h",
         {{"DIRBIND_TIMEOUT", "3"}},
         "OK | open h timeout 3 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         ""},
        {"time-out not a number",
         "h",
         {{"DIRBIND_TIMEOUT", "5s"}},
         "OK | open h timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         "DIRBIND_TIMEOUT is a whole number"},
        {"time-out zero",
         "h",
         {{"DIRBIND_TIMEOUT", "0"}},
         "OK | open h timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         "DIRBIND_TIMEOUT"},
        {"StartTLS",
         "h",
         {{"DIRBIND_STARTTLS", "1"}},
         "OK | open h starttls timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | "
         "close",
         ""},
        {"StartTLS off",
         "h",
         {{"DIRBIND_STARTTLS", "0"}},
         "OK | open h timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         ""},
        {"StartTLS neither 0 nor 1 refuses", "h", {{"DIRBIND_STARTTLS", "yes"}}, "ERR", "DIRBIND_STARTTLS is 1 or 0"},
        {"URL list",
         "ldaps://a ldap://b:1389",
         {},
         "OK | open ldaps://a:636 ldap://b:1389 timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, "
         "ou=people,o=built-in uid | close",
         ""},
        {"bad URL list refuses", "ldap://a/o=x", {}, "ERR", "is not a list of LDAP URLs, item 1"},
        {"host list with a problem is still used",
         "h/",
         {},
         "OK | open h/ timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         "cannot be a host list, item 1"},
        {"search account without a filter",
         "h",
         {{"DIRBIND_SEARCH_DN", "cn=s"}},
         "OK | open h timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         "DIRBIND_SEARCH_DN is ignored"},
        {"name attribute without a filter",
         "h",
         {{"DIRBIND_NAME_ATTRIBUTE", "cn"}},
         "OK | open h timeout 10 | bind uid=a, ou=people,o=built-in | read uid=a, ou=people,o=built-in uid | close",
         "DIRBIND_NAME_ATTRIBUTE is ignored without DIRBIND_SEARCH_FILTER; the bind DN names the user by uid"},
        {"name attribute that is no attribute refuses",
         "h",
         {{"DIRBIND_SEARCH_FILTER", "(uid=%s)"}, {"DIRBIND_NAME_ATTRIBUTE", "uid)(x"}},
         "ERR",
         "DIRBIND_NAME_ATTRIBUTE is the name of an attribute"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string diagnostics = init_with(c.text, c.variables);
        EXPECT_EQ(request("a", "pw"), c.expected);
        if (c.diagnostic[0] == '\0') {
            EXPECT_EQ(diagnostics, "");
        } else {
            EXPECT_EQ(diagnostics.rfind("dirbind: ", 0), 0u) << diagnostics;
            EXPECT_NE(diagnostics.find(c.diagnostic), std::string::npos) << diagnostics;
            EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
        }
        // Requests add no line when all is well, nor repeat one of Init's.
        testing::internal::CaptureStderr();
        request("a", "pw");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    init_with("h", {});
}

// A library that cannot bound StartTLS (wldap32) refuses it at Init, once,
// and every request without contacting the server; ldaps stays usable.
TEST(Settings, StartTlsThatCannotBeBoundedIsRefused)
{
    bind_answer = 1;
    start_tls_bounded = 0;
    std::string diagnostics = init_with("h", {{"DIRBIND_STARTTLS", "1"}});
    EXPECT_NE(diagnostics.find("DIRBIND_STARTTLS=1 cannot be used"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("unset it (ldaps:// URLs give TLS without StartTLS)"), std::string::npos) << diagnostics;
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw"), "ERR");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(init_with("ldaps://h", {{"DIRBIND_STARTTLS", "0"}}), "");
    EXPECT_EQ(request("a", "pw"), "OK | open ldaps://h:636 timeout 10 | bind uid=a, ou=people,o=built-in | read "
                                  "uid=a, ou=people,o=built-in uid | close");
    start_tls_bounded = 1;
    init_with("h", {});
}

TEST(Settings, TlsFailureIsReportedOnceUntilItIsOver)
{
    init_with("ldaps://h", {});
    bind_answer = 1;
    open_answer = directory_tls_failed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw"), "ERR | open ldaps://h:636 timeout 10");
    EXPECT_EQ(request("a", "pw"), "ERR | open ldaps://h:636 timeout 10");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: no TLS session with the directory server, nothing was sent; its certificate must come from "
              "a trusted authority (the fake's authorities) and name the host as configured: "
              "certificate not trusted\n");
    open_answer = directory_opened;
    EXPECT_EQ(request("a", "pw").substr(0, 2), "OK");
    open_answer = directory_tls_failed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw").substr(0, 3), "ERR");  // failing again after it was over: reported again
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    // A server that answers StartTLS with a refusal: its answer is named,
    // not certificates.
    init_with("h", {{"DIRBIND_STARTTLS", "1"}});
    open_answer = directory_tls_refused;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw"), "ERR | open h starttls timeout 10");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: the directory server refused StartTLS, nothing else was sent; it must offer TLS on its plain "
              "port for DIRBIND_STARTTLS=1 (the server's answer): certificate not trusted\n");
    // An unreachable server is no TLS trouble.
    open_answer = directory_unreachable;
    init_with("ldaps://h", {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw").substr(0, 3), "ERR");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), no_server_answers + "Can't contact LDAP server\n");
    open_answer = directory_opened;
}

// A server that cannot be reached, or that goes away in the middle of a
// request (between the bind and the check of the name, say), is said to be
// unreachable, once until a server answers again, and that is said too;
// never taken for an entry the user cannot read or a search account the
// server refused.
TEST(Requests, AServerThatGoesAwayIsSaidOnceAsUnreachable)
{
    const std::string lost = no_server_answers + "Can't contact LDAP server\n";
    const std::string back = "dirbind: a directory server answers again; requests are checked again\n";
    const std::string dn_events = "open h timeout 10 | bind uid=a, ou=people,o=built-in";
    std::string account = password_file("service-secret\n");
    const struct {
        const char *tag;
        std::vector<std::pair<const char *, const char *>> variables;
        int opens;             // open_answer for the requests
        const char *goes_away; // lost_after
        std::string events;    // of the first request (the second is the same)
        std::string said;      // on standard error over both requests
    } cases[] = {
        {"every server down", {}, directory_unreachable, "", "ERR | open h timeout 10", lost},
        {"gone between the bind and the name check", {}, directory_opened, "read",
         "ERR | " + dn_events + " | read uid=a, ou=people,o=built-in uid | close", lost},
        {"gone at the bind", {}, directory_opened, "bind", "ERR | " + dn_events + " | close", lost},
        {"gone at the search",
         {{"DIRBIND_SEARCH_FILTER", "(uid=%s)"}},
         directory_opened,
         "search",
         "ERR | open h timeout 10 | search ou=people,o=built-in (uid=a) | close",
         no_server_answers + "the connection broke, or no answer came in time\n"},
        {"gone at the search account's bind",
         {{"DIRBIND_SEARCH_FILTER", "(uid=%s)"},
          {"DIRBIND_SEARCH_DN", "cn=service"},
          {"DIRBIND_SEARCH_PASSWORD_FILE", account.c_str()}},
         directory_opened,
         "bind",
         "ERR | open h timeout 10 | bind cn=service | close",
         lost},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        init_with("h", c.variables);
        bind_answer = 1;
        entry_name = "";
        open_answer = c.opens;
        lost_after = c.goes_away;
        testing::internal::CaptureStderr();
        EXPECT_EQ(request("a", "pw"), c.events);
        EXPECT_EQ(request("a", "pw"), c.events);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        // A server answers again: said once; a new outage is said again.
        open_answer = directory_opened;
        lost_after = "";
        testing::internal::CaptureStderr();
        EXPECT_EQ(request("a", "pw").substr(0, 2), "OK");
        EXPECT_EQ(request("a", "pw").substr(0, 2), "OK");
        open_answer = c.opens;
        lost_after = c.goes_away;
        EXPECT_EQ(request("a", "pw").substr(0, 3), "ERR");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), back + c.said);
    }
    open_answer = directory_opened;
    lost_after = "";
    init_with("h", {});
}

TEST(SearchThenBind, FindsTheOneEntryAndBindsAsIt)
{
    std::string right = password_file("service-secret\n");
    std::string crlf = password_file("service-secret\r\nsecond line\n");
    const auto filter = std::make_pair("DIRBIND_SEARCH_FILTER", "(uid=%s)");
    const auto base = std::make_pair("DIRBIND_PEOPLE_BASE", "o=example");
    const auto account = std::make_pair("DIRBIND_SEARCH_DN", "cn=searcher,o=example");
    bind_answer = 1;
    bind_answers = {{"cn=searcher,o=example", 1}};
    struct Case {
        const char *tag;
        std::vector<std::pair<const char *, const char *>> variables;
        int search_result;
        const char *user;
        const char *expected;
    } cases[] = {
        {"escaped parenthesis in the filter",
         {{"DIRBIND_SEARCH_FILTER", "(cn=a\\29%s)"}, base},
         directory_found_one,
         "b",
         "OK | open h timeout 10 | search o=example (cn=a\\29b) | bind uid=found,ou=unit,o=example | read "
         "uid=found,ou=unit,o=example uid | close"},
        {"anonymous search, one entry",
         {filter, base},
         directory_found_one,
         "a*",
         "OK | open h timeout 10 | search o=example (uid=a\\2a) | bind uid=found,ou=unit,o=example | read "
         "uid=found,ou=unit,o=example uid | close"},
        {"no entry",
         {filter, base},
         directory_found_none,
         "a",
         "ERR | open h timeout 10 | search o=example (uid=a) | close"},
        {"two entries",
         {filter, base},
         directory_found_many,
         "a",
         "ERR | open h timeout 10 | search o=example (uid=a) | close"},
        {"search failed",
         {filter, base},
         directory_search_failed,
         "a",
         "ERR | open h timeout 10 | search o=example (uid=a) | close"},
        {"as the search account",
         {filter, base, account, {"DIRBIND_SEARCH_PASSWORD_FILE", right.c_str()}},
         directory_found_one,
         "a",
         "OK | open h timeout 10 | bind cn=searcher,o=example | search o=example (uid=a) | bind "
         "uid=found,ou=unit,o=example | read uid=found,ou=unit,o=example uid | close"},
        {"password file with CR LF",
         {filter, base, account, {"DIRBIND_SEARCH_PASSWORD_FILE", crlf.c_str()}},
         directory_found_one,
         "a",
         "OK | open h timeout 10 | bind cn=searcher,o=example | search o=example (uid=a) | bind "
         "uid=found,ou=unit,o=example | read uid=found,ou=unit,o=example uid | close"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(init_with("h", c.variables), "");
        search_answer = c.search_result;
        EXPECT_EQ(request(c.user, "user-secret"), c.expected);
        if (c.search_result == directory_found_one) {
            EXPECT_EQ(bind_calls.back().password, "user-secret");
            if (bind_calls.size() == 2) {
                EXPECT_EQ(bind_calls[0].password, "service-secret");
            }
        }
        bind_calls.clear();
        EXPECT_EQ(open_links, 0);
    }
    search_answer = directory_found_one;
    bind_answers.clear();
}

// The directory's matching rules take "ALICE" or " alice" for alice: after
// the bind, the entry's naming attribute must hold the given bytes, read
// over the same link, in DN mode the bind DN's uid and in search mode the
// attribute set (uid by default).
TEST(Aliases, TheEntryMustHoldTheNameExactly)
{
    bind_answer = 1;
    entry_name = "alice";
    const auto filter = std::make_pair("DIRBIND_SEARCH_FILTER", "(sAMAccountName=%s)");
    const auto base = std::make_pair("DIRBIND_PEOPLE_BASE", "o=example");
    struct Case {
        const char *tag;
        std::vector<std::pair<const char *, const char *>> variables;
        const char *user;
        const char *expected;
    } cases[] = {
        {"DN mode, the name",
         {},
         "alice",
         "OK | open h timeout 10 | bind uid=alice, ou=people,o=built-in | read uid=alice, ou=people,o=built-in uid | "
         "close"},
        {"DN mode, another case",
         {},
         "ALICE",
         "ERR | open h timeout 10 | bind uid=ALICE, ou=people,o=built-in | read uid=ALICE, ou=people,o=built-in uid | "
         "close"},
        {"search mode, uid by default",
         {filter, base},
         "Alice",
         "ERR | open h timeout 10 | search o=example (sAMAccountName=Alice) | bind uid=found,ou=unit,o=example | read "
         "uid=found,ou=unit,o=example uid | close"},
        {"search mode, the attribute set",
         {filter, base, {"DIRBIND_NAME_ATTRIBUTE", "sAMAccountName"}},
         "alice",
         "OK | open h timeout 10 | search o=example (sAMAccountName=alice) | bind uid=found,ou=unit,o=example | read "
         "uid=found,ou=unit,o=example sAMAccountName | close"},
        {"a failed bind reads nothing", {}, "bob", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(init_with("h", c.variables), "");
        bind_answer = c.expected != nullptr;
        EXPECT_EQ(request(c.user, "pw"), c.expected != nullptr
                                             ? c.expected
                                             : "ERR | open h timeout 10 | bind uid=bob, ou=people,o=built-in | close");
        EXPECT_EQ(open_links, 0);
    }
    bind_answer = 1;

    // An attribute that cannot be read (an access rule) refuses the user and
    // is reported once, until a read succeeds again.
    init_with("h", {});
    name_answer = directory_name_unread;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("alice", "pw").substr(0, 4), "ERR ");
    EXPECT_EQ(request("alice", "pw").substr(0, 4), "ERR ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: the attribute uid of a user's entry cannot be read after its bind, so every such user is "
              "refused; each user must be able to read it in their own entry: Insufficient access\n");
    name_answer = 2;
    EXPECT_EQ(request("alice", "pw").substr(0, 3), "OK ");
    name_answer = directory_name_unread;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("alice", "pw").substr(0, 4), "ERR ");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    name_answer = 2;
    entry_name.clear();
}

TEST(SearchThenBind, SettingsThatCannotWorkRefuseEveryRequest)
{
    std::string empty = password_file("\n");
    std::string too_long = password_file((std::string(256, 'p') + "\n").c_str());
    std::string missing = testing::TempDir() + "dirbind_no_such_file";
    const auto filter = std::make_pair("DIRBIND_SEARCH_FILTER", "(uid=%s)");
    const auto account = std::make_pair("DIRBIND_SEARCH_DN", "cn=searcher,o=example");
    bind_answer = 1;
    struct Case {
        const char *tag;
        std::vector<std::pair<const char *, const char *>> variables;
        const char *diagnostic;
    } cases[] = {
        {"filter without %s", {{"DIRBIND_SEARCH_FILTER", "(uid=alice)"}}, "holds no %s"},
        {"parenthesis not closed", {{"DIRBIND_SEARCH_FILTER", "(&(objectClass=user)(uid=%s)"}}, "pair up"},
        {"parenthesis closed too often", {{"DIRBIND_SEARCH_FILTER", "uid=%s)"}}, "pair up"},
        {"account without a password file", {filter, account}, "needs DIRBIND_SEARCH_PASSWORD_FILE"},
        {"password file missing",
         {filter, account, {"DIRBIND_SEARCH_PASSWORD_FILE", missing.c_str()}},
         "No such file or directory"},
        {"password file empty", {filter, account, {"DIRBIND_SEARCH_PASSWORD_FILE", empty.c_str()}}, "is empty"},
        {"password too long", {filter, account, {"DIRBIND_SEARCH_PASSWORD_FILE", too_long.c_str()}}, "longer than 255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string diagnostics = init_with("h", c.variables);
        EXPECT_NE(diagnostics.find(c.diagnostic), std::string::npos) << diagnostics;
        EXPECT_EQ(request("alice", "secret"), "ERR");
    }

    // A refused search account is reported once, never with its password.
    std::string right = password_file("service-secret\n");
    init_with("h", {filter, account, {"DIRBIND_SEARCH_PASSWORD_FILE", right.c_str()}});
    bind_answers = {{"cn=searcher,o=example", 0}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("alice", "secret"), "ERR | open h timeout 10 | bind cn=searcher,o=example | close");
    EXPECT_EQ(request("alice", "secret"), "ERR | open h timeout 10 | bind cn=searcher,o=example | close");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: the search account's bind failed: Invalid credentials\n");
    bind_answers.clear();
    init_with("h", {});
}

// A refused TLS handshake is told from a server that is down by whether
// the server takes a plain connection.
TEST(PortAnswers, ListenerAndClosedPort)
{
    int major, minor;
    ASSERT_EQ(sockets_layer_start(&major, &minor), 0);
    socket_handle listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(socket_is_valid(listener));
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length), 0);
    int port = ntohs(address.sin_port);
    EXPECT_EQ(port_answers("127.0.0.1", port, 2), 1);
    socket_close(listener);
    EXPECT_EQ(port_answers("127.0.0.1", port, 2), 0);
    EXPECT_EQ(port_answers("127.0.0.1", 0, 2), 0);
    EXPECT_EQ(port_answers(nullptr, port, 2), 0);
    sockets_layer_stop();
}

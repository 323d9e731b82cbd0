// Tests of the directory authenticator's requests over a fake directory
// (fake_directory.h) that records every bind the plug-in asks for: the
// binds and searches made, the settings, and what is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_platform.h"
#include "plugins/dirbind/directory_search.h"
#include "plugins/dirbind/fake_directory.h"
#include "plugins/plugin_api.h"

namespace {

// The callback appends to a vector, so that authenticate can tell no reply or two replies from the
// single one each request owes.
struct Replies {
    std::vector<std::string> texts;
};

// Passed to Authenticate as the reply callback. The cookie must be the address of a live Replies,
// since the cast is unchecked. push_back builds a std::string from the reply, so the text need not
// outlive the call, but the reply must not be null.
int PLUGIN_CALL record_reply(void *cookie, const char *reply)
{
    static_cast<Replies *>(cookie)->texts.push_back(reply);
    return 0;
}

// One request; returns its single reply, or a marker if there was not exactly one.
std::string authenticate(const char *user, const char *password)
{
    // Lives on the stack and is counted as soon as Authenticate returns, so the reply has to
    // arrive during the call.
    Replies replies;
    EXPECT_EQ(Authenticate(user, password, &replies, record_reply), 0);
    // The marker, "<0 replies>" for instance, equals neither "OK" nor "ERR", so the caller's
    // comparison fails and prints the count.
    if (replies.texts.size() != 1)
        return "<" + std::to_string(replies.texts.size()) + " replies>";
    return replies.texts[0];
}

}  // namespace

// Runs first in its own process under ctest; in one process it still runs
// before any test that calls Init.
TEST(Requests, BeforeInitAreRefusedWithoutBinding)
{
    // bind_calls belongs to the fake and outlives a test, so it is emptied before its content is
    // judged.
    bind_calls.clear();
    EXPECT_EQ(authenticate("alice", "secret"), "ERR");
    EXPECT_TRUE(bind_calls.empty());
}

// Sends two requests that differ in password and in the fake's answer, then reads back both
// recorded binds. The reply must follow bind_answer, and host list, DN and password must reach the
// bind unchanged.
TEST(Requests, BindAsTheUserAndReplyWithTheOutcome)
{
    // Null unsets the variable. A base inherited from the surrounding environment would change the
    // DN expected below.
    test_set_variable("DIRBIND_PEOPLE_BASE", nullptr);
    char host[] = "ldap.example:1389 backup.example";
    EXPECT_EQ(Init(host), 0);
    host[0] = 'X';  // Init keeps its own copy

    bind_calls.clear();
    bind_answer = 1;
    EXPECT_EQ(authenticate("alice", "secret"), "OK");
    bind_answer = 0;
    EXPECT_EQ(authenticate("alice", "wrong"), "ERR");
    // ASSERT rather than EXPECT: with fewer than two records the indexing below would read past
    // the end.
    ASSERT_EQ(bind_calls.size(), 2u);
    EXPECT_EQ(bind_calls[0].host, "ldap.example:1389 backup.example");
    // The host list is handed over whole, with 1389 left inside its text. The separate port is
    // 389, LDAP's standard port.
    EXPECT_EQ(bind_calls[0].port, 389);
    EXPECT_EQ(bind_calls[0].dn, "uid=alice, ou=people,o=built-in");
    EXPECT_EQ(bind_calls[0].password, "secret");
    EXPECT_EQ(bind_calls[1].password, "wrong");
}

// Each row must give "ERR" and also leave bind_calls empty. The reply alone would not show whether
// the password had been sent to the directory.
TEST(Requests, RefusedWithoutBinding)
{
    test_set_variable("DIRBIND_PEOPLE_BASE", nullptr);
    Init("127.0.0.1");
    bind_answer = 1;  // a bind, were one made, would succeed
    // 228 characters fit beside "uid=", ", " and the base; escaped they are 236.
    std::string too_long(220, 'a');
    // Each comma gains one character when escaped. With "uid=" (4), ", " (2) and the built-in base
    // (20), the raw name would make 4 + 228 + 2 + 20 = 254 characters, within 255. Escaped it
    // makes 4 + 236 + 2 + 20 = 262. The row therefore fails only if the length is judged after
    // escaping.
    too_long += ",,,,,,,,";
    struct Case {
        const char *tag;
        const char *user;
        // In LDAP a simple bind with a DN and an empty password is an unauthenticated bind, which
        // a server may answer with success. An empty password therefore has to be refused before
        // the bind.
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
        // Adds the row's tag to the message of any check that fails in this pass, since the rows
        // share the same lines.
        SCOPED_TRACE(c.tag);
        bind_calls.clear();
        EXPECT_EQ(authenticate(c.user, c.password), "ERR");
        EXPECT_TRUE(bind_calls.empty());
    }
    // A null callback has nowhere to reply; the request does nothing.
    bind_calls.clear();
    // Calls Authenticate directly because the authenticate helper supplies a callback. The return
    // value is still 0; that no bind was made is the only other effect to check.
    EXPECT_EQ(Authenticate("alice", "secret", nullptr, nullptr), 0);
    EXPECT_TRUE(bind_calls.empty());
}

// The rows run in order within one process: "unset" follows "set", so a base kept from the earlier
// Init would show up in the DN as ou=staff,o=other.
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
        // Stops here if no bind was recorded, before element 0 is read.
        ASSERT_EQ(bind_calls.size(), 1u);
        EXPECT_EQ(bind_calls[0].dn, c.expected_dn);
    }
    test_set_variable("DIRBIND_PEOPLE_BASE", nullptr);
}

namespace {

// The variables init_with unsets before each Init. A new setting of the plug-in has to be added
// here as well, or a value set by one test row would carry over into the next.
const char *const dirbind_variables[] = {"DIRBIND_PEOPLE_BASE",   "DIRBIND_TIMEOUT",   "DIRBIND_STARTTLS",
                                         "DIRBIND_SEARCH_FILTER", "DIRBIND_SEARCH_DN", "DIRBIND_SEARCH_PASSWORD_FILE",
                                         "DIRBIND_NAME_ATTRIBUTE"};

// Runs Init with the given variables set (all others of dirbind unset) and
// returns what it wrote to standard error.
std::string init_with(const char *text, std::vector<std::pair<const char *, const char *>> variables)
{
    // Everything is unset first and the given variables are set afterwards; the other order would
    // wipe them. They stay set after the return, until the next init_with, which is why many tests
    // end with init_with("h", {}).
    for (const char *name : dirbind_variables)
        test_set_variable(name, nullptr);
    for (const auto &variable : variables)
        test_set_variable(variable.first, variable.second);
    // Google Test allows one capture of standard error at a time, so init_with must not be called
    // between a test's own CaptureStderr and GetCapturedStderr.
    testing::internal::CaptureStderr();
    // The return value is dropped. Settings that cannot be used show in the captured text and in
    // the replies to later requests.
    Init(text);
    return testing::internal::GetCapturedStderr();
}

// The first words of the line that says no server answers.
const std::string no_server_answers =
    "dirbind: no directory server answers (each is down, unreachable or silent), so every user is refused until "
    "one does: ";

// The password files made so far; removed when the test process ends.
std::vector<std::string> password_files;

// Has the signature atexit requires, with no arguments and no result, so it finds the paths in the
// namespace-scope vector.
void remove_password_files(void)
{
    for (const std::string &path : password_files)
        std::remove(path.c_str());
}

// A password file of the test's own.
std::string password_file(const char *contents)
{
    // Registered with the first file only, which is why this test comes before the push_back. The
    // vector is already constructed when the handler is registered, so at exit the handler runs
    // before the vector is destroyed.
    if (password_files.empty())
        atexit(remove_password_files);
    // The process number keeps test processes running side by side apart, and the index keeps the
    // files of one process apart. In process 4711 the first two names end in 4711_0 and 4711_1.
    std::string path = testing::TempDir() + "dirbind_password_" + std::to_string(getpid()) + "_" +
                       std::to_string(password_files.size());
    password_files.push_back(path);
    FILE *file = fopen(path.c_str(), "w");
    // fputs adds no line end, so the callers spell out "\n" or "\r\n" themselves; how the plug-in
    // treats those endings is part of what they test.
    fputs(contents, file);
    fclose(file);
    return path;
}

// One request; returns its reply followed by the events it caused.
std::string request(const char *user, const char *password)
{
    // The fake appends to events for the whole process, so clearing them here limits the result to
    // this request. A refusal before any contact gives plain "ERR", while one after a bind reads
    // "ERR | open ... | bind ... | close". One comparison thus checks both the reply and the order
    // of operations.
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
            // rfind with position 0 can match only at the very start, so this checks that the text
            // begins with the plug-in's prefix.
            EXPECT_EQ(diagnostics.rfind("dirbind: ", 0), 0u) << diagnostics;
            EXPECT_NE(diagnostics.find(c.diagnostic), std::string::npos) << diagnostics;
            // One newline in the whole text means a single line, so a second complaint about the
            // same setting would fail here.
            EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
        }
        // Requests add no line when all is well, nor repeat one of Init's.
        testing::internal::CaptureStderr();
        // The reply was checked above; this request is repeated only for what it writes to
        // standard error.
        request("a", "pw");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // The last row leaves settings that refuse every request. This puts plain ones back for tests
    // that run later in the same process.
    init_with("h", {});
}

// A library that cannot bound StartTLS (wldap32) refuses it at Init, once,
// and every request without contacting the server; ldaps stays usable.
TEST(Settings, StartTlsThatCannotBeBoundedIsRefused)
{
    bind_answer = 1;
    // Set before init_with because the refusal is reported by Init, not by the first request.
    start_tls_bounded = 0;
    std::string diagnostics = init_with("h", {{"DIRBIND_STARTTLS", "1"}});
    EXPECT_NE(diagnostics.find("DIRBIND_STARTTLS=1 cannot be used"), std::string::npos) << diagnostics;
    EXPECT_NE(diagnostics.find("unset it (ldaps:// URLs give TLS without StartTLS)"), std::string::npos) << diagnostics;
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw"), "ERR");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The flag is still 0 here. With StartTLS off and an ldaps URL, Init is silent and the request
    // succeeds, so only StartTLS is affected by it.
    EXPECT_EQ(init_with("ldaps://h", {{"DIRBIND_STARTTLS", "0"}}), "");
    EXPECT_EQ(request("a", "pw"), "OK | open ldaps://h:636 timeout 10 | bind uid=a, ou=people,o=built-in | read "
                                  "uid=a, ou=people,o=built-in uid | close");
    // The flag belongs to the fake and would otherwise make every later StartTLS test fail.
    start_tls_bounded = 1;
    init_with("h", {});
}

// Each capture spans the requests whose reports are to be counted. Comparing the whole text, not a
// piece of it, is what shows that two failures gave one message.
TEST(Settings, TlsFailureIsReportedOnceUntilItIsOver)
{
    init_with("ldaps://h", {});
    bind_answer = 1;
    open_answer = directory_tls_failed;
    testing::internal::CaptureStderr();
    // No bind follows the open, so the password was not sent, and no close follows, since no link
    // came into being.
    EXPECT_EQ(request("a", "pw"), "ERR | open ldaps://h:636 timeout 10");
    EXPECT_EQ(request("a", "pw"), "ERR | open ldaps://h:636 timeout 10");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: no TLS session with the directory server, nothing was sent; its certificate must come from "
              "a trusted authority (the fake's authorities) and name the host as configured: "
              "certificate not trusted\n");
    // One successful request ends the trouble, so that the next failure counts as new and must be
    // reported again.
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
    // The words after the last colon are the same as in the certificate failure above. The
    // sentence in front of them is what tells the two cases apart.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: the directory server refused StartTLS, nothing else was sent; it must offer TLS on its plain "
              "port for DIRBIND_STARTTLS=1 (the server's answer): certificate not trusted\n");
    // An unreachable server is no TLS trouble.
    open_answer = directory_unreachable;
    init_with("ldaps://h", {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("a", "pw").substr(0, 3), "ERR");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), no_server_answers + "Can't contact LDAP server\n");
    // Later tests count on links opening, so the fake's answer is restored.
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
    // The cases below keep only the pointer from account.c_str(), so this string must outlive them
    // and stay unchanged.
    std::string account = password_file("service-secret\n");
    const struct {
        const char *tag;
        std::vector<std::pair<const char *, const char *>> variables;
        // Whether a link opens at all; goes_away then names the operation during which an opened
        // link is lost. In the "read" row the link opens, the bind succeeds, the read is recorded
        // and fails, and the link is still closed. With every server down there is no link and so
        // no close event.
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
        // The same request again: its events must be identical, so an outage does not stop the
        // plug-in from trying the server each time. Only the report is held back.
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
        // Covers two successes and one new failure. The notice of recovery must appear once,
        // despite two accepted requests, and before the new outage's line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), back + c.said);
    }
    // Both values belong to the fake and outlast the test; left as the last row set them, they
    // would break the requests of later tests.
    open_answer = directory_opened;
    lost_after = "";
    init_with("h", {});
}

// Checks the order of steps: an optional bind as the search account, the search, then the bind as
// the entry found and the read of its name, all on one link. With no entry, several entries or a
// failed search, the request ends without binding as anyone's entry.
TEST(SearchThenBind, FindsTheOneEntryAndBindsAsIt)
{
    std::string right = password_file("service-secret\n");
    // Only the first line is the password, without its CR LF; the check below expects exactly
    // "service-secret" from this file too.
    std::string crlf = password_file("service-secret\r\nsecond line\n");
    // The user's name replaces %s, escaped as LDAP filters require: "a*" is sent as "a\2a", so the
    // star is a plain character and not a wildcard. An escape written in the filter itself stays
    // as it is; \29 stands for a closing parenthesis and does not upset the pairing check.
    const auto filter = std::make_pair("DIRBIND_SEARCH_FILTER", "(uid=%s)");
    const auto base = std::make_pair("DIRBIND_PEOPLE_BASE", "o=example");
    const auto account = std::make_pair("DIRBIND_SEARCH_DN", "cn=searcher,o=example");
    bind_answer = 1;
    // Sets the answer for one DN, apart from bind_answer, which serves the DNs not listed.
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
        fake_search_finds(c.search_result);
        EXPECT_EQ(request(c.user, "user-secret"), c.expected);
        // A bind as the user happens only when exactly one entry was found, and it comes last, so
        // back() is that bind.
        if (c.search_result == directory_found_one) {
            EXPECT_EQ(bind_calls.back().password, "user-secret");
            // Two binds mean a search account was used. The first must carry the password from the
            // file and the last the user's own; swapping them would let the service password vouch
            // for any user.
            if (bind_calls.size() == 2) {
                EXPECT_EQ(bind_calls[0].password, "service-secret");
            }
        }
        // request clears events but not bind_calls, so without this the count of two above would
        // add up binds of several rows.
        bind_calls.clear();
        // Every link opened must have been closed again, on the refusing paths as well as on
        // success.
        EXPECT_EQ(open_links, 0);
    }
    fake_search_finds(directory_found_one);
    bind_answers.clear();
}

// The directory's matching rules take "ALICE" or " alice" for alice: after
// the bind, the entry's naming attribute must hold the given bytes, read
// over the same link, in DN mode the bind DN's uid and in search mode the
// attribute set (uid by default).
TEST(Aliases, TheEntryMustHoldTheNameExactly)
{
    bind_answer = 1;
    // The name the fake's entry holds, whatever name was asked for. The binds in the "ALICE" and
    // "Alice" rows succeed, so their "ERR" can come only from the comparison after the bind.
    entry_name = "alice";
    const auto filter = std::make_pair("DIRBIND_SEARCH_FILTER", "(sAMAccountName=%s)");
    const auto base = std::make_pair("DIRBIND_PEOPLE_BASE", "o=example");
    struct Case {
        const char *tag;
        std::vector<std::pair<const char *, const char *>> variables;
        const char *user;
        // Null marks the row whose bind is to fail; its expected text is written out in the loop.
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
        // The comparison yields 1 for rows with an expected text and 0 for the null one, so that
        // row alone has its bind refused.
        bind_answer = c.expected != nullptr;
        // The text for bob goes from bind straight to close: after a failed bind there must be no
        // read.
        EXPECT_EQ(request(c.user, "pw"), c.expected != nullptr
                                             ? c.expected
                                             : "ERR | open h timeout 10 | bind uid=bob, ou=people,o=built-in | close");
        EXPECT_EQ(open_links, 0);
    }
    // The last row left this at 0, and the requests below need a bind that succeeds to get as far
    // as the read.
    bind_answer = 1;

    // An attribute that cannot be read (an access rule) refuses the user and
    // is reported once, until a read succeeds again.
    init_with("h", {});
    name_answer = directory_name_unread;
    testing::internal::CaptureStderr();
    // The blank after "ERR" is there only if at least one event follows, so this also shows that
    // the server was contacted and the request not refused beforehand.
    EXPECT_EQ(request("alice", "pw").substr(0, 4), "ERR ");
    EXPECT_EQ(request("alice", "pw").substr(0, 4), "ERR ");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: the attribute uid of a user's entry cannot be read after its bind, so every such user is "
              "refused; each user must be able to read it in their own entry: Insufficient access\n");
    name_answer = 2;
    // An accepted request ends the reporting pause; the next unreadable attribute must then be
    // reported anew.
    EXPECT_EQ(request("alice", "pw").substr(0, 3), "OK ");
    name_answer = directory_name_unread;
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("alice", "pw").substr(0, 4), "ERR ");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    name_answer = 2;
    // The later tests that ask as "a" would be refused if the entry still held "alice".
    entry_name.clear();
}

// The replies must be plain "ERR", with no events, although bind_answer would accept any bind:
// with such settings no link may even be opened.
TEST(SearchThenBind, SettingsThatCannotWorkRefuseEveryRequest)
{
    // A file holding only a line end counts as an empty password, since the line end is not part
    // of it.
    std::string empty = password_file("\n");
    // 256 characters, one more than the longest password accepted; the line end is not counted.
    std::string too_long = password_file((std::string(256, 'p') + "\n").c_str());
    // Built without password_file, so no such file is created. The diagnostic expected for it is
    // the system's own text for a missing file.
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
    // These settings are valid, so unlike the rows above the request reaches the server. It is
    // refused there at the search account's bind, and the link closes without a search.
    init_with("h", {filter, account, {"DIRBIND_SEARCH_PASSWORD_FILE", right.c_str()}});
    // Refuses the search account alone while bind_answer stays 1, so the failure cannot come from
    // the user's own bind.
    bind_answers = {{"cn=searcher,o=example", 0}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(request("alice", "secret"), "ERR | open h timeout 10 | bind cn=searcher,o=example | close");
    EXPECT_EQ(request("alice", "secret"), "ERR | open h timeout 10 | bind cn=searcher,o=example | close");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "dirbind: the search account's bind failed: Invalid credentials\n");
    bind_answers.clear();
    init_with("h", {});
}

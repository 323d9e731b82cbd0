// namewell's replies, byte for byte, against a scripted resolver that also
// records every lookup and pause, so the retry rules show without waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sockets.h"
#include "plugins/namewell/resolver.h"
#include "plugins/plugin_api.h"

namespace {

// One scripted answer: an error code, or 0 with a host entry.
struct Answer {
    int error;
    const char *name;
    const char *address;  // null: an empty address list
};

// The resolver functions take no context argument, so the script, the place in it and the log are
// shared by the fakes and the tests. Whoever runs a query must first set script and next_answer,
// and clear events if the log is to be checked.
std::vector<Answer> script;
size_t next_answer;
std::vector<std::string> events;  // "name Q", "address A.B.C.D", "pause N"

// Serves forward and reverse lookups from the same script, so a case fixes the order of the
// answers while the log shows which function asked. Past the end it fails the test and returns an
// error that DNSLookup does not retry, which ends its loop.
int play(ResolverEntry *entry)
{
    if (next_answer >= script.size()) {
        ADD_FAILURE() << "more lookups than scripted";
        return resolver_host_not_found;
    }
    const Answer &answer = script[next_answer++];
    // An error leaves entry untouched, as lookup_result does in the real back ends.
    if (answer.error == 0) {
        entry->name = answer.name;
        entry->has_address = answer.address != nullptr;
        // inet_addr gives network byte order, which is what first_address holds.
        entry->first_address = answer.address != nullptr ? inet_addr(answer.address) : 0;
    }
    return answer.error;
}

// What one query sent back. Its address is the cookie passed to DNSLookup, so each query can have
// its own record.
struct Reply {
    int calls = 0;
    void *cookie = nullptr;
    std::string text;
};

int PLUGIN_CALL record_reply(void *cookie, const char *text)
{
    Reply *reply = static_cast<Reply *>(cookie);
    reply->calls++;
    // The text is copied during the call because the plug-in formats the next reply in the same
    // buffer. It must not be null.
    reply->text = text;
    return 0;
}

// Runs one query against a script; returns the reply and fills the events.
std::string look_up(const char *query, std::vector<Answer> answers)
{
    script = answers;
    next_answer = 0;
    events.clear();
    Reply reply;
    EXPECT_EQ(DNSLookup(query, &reply, record_reply), 0);
    EXPECT_EQ(reply.calls, 1);
    // With the failure in play this pins the number of lookups: one too many runs past the script,
    // one too few leaves an answer here.
    EXPECT_EQ(next_answer, script.size()) << "scripted answers left unused";
    return reply.text;
}

const int ok = 0;
const int host_not_found = resolver_host_not_found;
const int try_again = resolver_try_again;

} // namespace

// This function and the two after it stand outside the unnamed namespace because they are the
// definitions of resolver.h that the plug-in links against.
int resolver_lookup_name(const char *name, ResolverEntry *entry)
{
    events.push_back(std::string("name ") + name);
    return play(entry);
}

int resolver_lookup_address(uint32_t address, ResolverEntry *entry)
{
    struct in_addr in;
    in.s_addr = address;
    events.push_back(std::string("address ") + inet_ntoa(in));
    return play(entry);
}

void resolver_prepare(void)
{
    events.push_back("prepare");
}

// Returns at once; the log entry is the only trace of the wait.
void resolver_pause(unsigned milliseconds)
{
    events.push_back("pause " + std::to_string(milliseconds));
}

// One query with its scripted answers and the exact reply and log expected. The query and reply
// are owning strings because some are built at run time, whereas an Answer only points at its
// name.
struct LookupCase {
    const char *tag;
    std::string query;
    std::vector<Answer> answers;
    std::string reply;
    std::vector<std::string> events;
};

TEST(Namewell, RepliesAndLookups)
{
    const std::string long_name(70, 'n');
    const std::string longer_name = long_name + "m";
    const LookupCase cases[] = {
        {"liveness probe", "$hello", {}, "$alive\n", {}},
        {"probe in other case is a name", "$HELLO", {{host_not_found, nullptr, nullptr}},
         "$fail DNS Domain '$HELLO' is invalid: Host not found (authoritative).\n", {"name $HELLO"}},
        {"probe with a trailing blank is a name", "$hello ", {{host_not_found, nullptr, nullptr}},
         "$fail DNS Domain '$hello ' is invalid: Host not found (authoritative).\n", {"name $hello "}},
        {"reverse lookup", "10.1.2.3", {{ok, "host.example", "10.1.2.3"}}, "$name 0 host.example\n",
         {"address 10.1.2.3"}},
        {"reverse lookup of the parsed address", "010.1.2.03", {{ok, "host.example", nullptr}},
         "$name 0 host.example\n", {"address 10.1.2.3"}},
        {"out-of-range quad is a name", "10.1.2.256", {{ok, "x", "10.9.9.9"}}, "$addr 0 10.9.9.9",
         {"name 10.1.2.256"}},
        {"quad with a suffix is a name", "10.1.2.3x", {{ok, "x", "10.9.9.9"}}, "$addr 0 10.9.9.9",
         {"name 10.1.2.3x"}},
        {"quad with a trailing blank is a name", "10.1.2.3 ", {{ok, "x", "10.9.9.9"}}, "$addr 0 10.9.9.9",
         {"name 10.1.2.3 "}},
        {"empty query names no host", "", {}, "$fail DNS Domain '' is invalid: Host not found (authoritative).\n",
         {}},
        {"forward lookup, no line end", "www.example", {{ok, "www.example", "192.0.2.7"}},
         "$addr 0 192.0.2.7", {"name www.example"}},
        {"forward lookup without addresses", "w", {{ok, "w", nullptr}},
         "$fail DNS Domain 'w' is invalid: Valid name, no data record of requested type.\n", {"name w"}},
        {"try again every time", "slow.example",
         {{try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}},
         "$fail Name Server for domain 'slow.example' is unavailable.\n",
         {"name slow.example", "pause 1000", "name slow.example", "pause 1000", "name slow.example"}},
        {"try again, then not found", "gone.example",
         {{try_again, nullptr, nullptr}, {host_not_found, nullptr, nullptr}},
         "$fail DNS Domain 'gone.example' is invalid: Host not found (authoritative).\n",
         {"name gone.example", "pause 1000", "name gone.example"}},
        {"try again twice, then an answer", "late.example",
         {{try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}, {ok, "late.example", "192.0.2.9"}},
         "$addr 0 192.0.2.9",
         {"name late.example", "pause 1000", "name late.example", "pause 1000", "name late.example"}},
        {"reverse lookups retry too", "192.0.2.1",
         {{try_again, nullptr, nullptr}, {ok, "back.example", nullptr}}, "$name 0 back.example\n",
         {"address 192.0.2.1", "pause 1000", "address 192.0.2.1"}},
        {"no recovery", "a.example", {{resolver_no_recovery, nullptr, nullptr}},
         "$fail DNS Domain 'a.example' is invalid: Non recoverable errors.\n", {"name a.example"}},
        {"no data", "a", {{resolver_no_data, nullptr, nullptr}},
         "$fail DNS Domain 'a' is invalid: Valid name, no data record of requested type.\n", {"name a"}},
        {"other error", "a.example", {{-1, nullptr, nullptr}},
         "$fail DNS Domain 'a.example' is invalid: Unknown DNS problem.\n", {"name a.example"}},
        // Replies longer than 79 characters are cut there, losing their line end.
        {"no data, cut", "ab", {{resolver_no_data, nullptr, nullptr}},
         "$fail DNS Domain 'ab' is invalid: Valid name, no data record of requested type.", {"name ab"}},
        {"unavailable, longest whole", std::string(31, 'q'),
         {{try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}},
         "$fail Name Server for domain '" + std::string(31, 'q') + "' is unavailable.\n",
         {"name " + std::string(31, 'q'), "pause 1000", "name " + std::string(31, 'q'), "pause 1000",
          "name " + std::string(31, 'q')}},
        {"unavailable, cut", std::string(32, 'q'),
         {{try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}, {try_again, nullptr, nullptr}},
         "$fail Name Server for domain '" + std::string(32, 'q') + "' is unavailable.",
         {"name " + std::string(32, 'q'), "pause 1000", "name " + std::string(32, 'q'), "pause 1000",
          "name " + std::string(32, 'q')}},
        {"name, longest whole", "10.0.0.1", {{ok, long_name.c_str(), nullptr}},
         "$name 0 " + long_name + "\n", {"address 10.0.0.1"}},
        {"name, cut", "10.0.0.1", {{ok, longer_name.c_str(), nullptr}}, "$name 0 " + longer_name,
         {"address 10.0.0.1"}},
        {"long query, cut", std::string(200, 'z'), {{host_not_found, nullptr, nullptr}},
         "$fail DNS Domain '" + std::string(61, 'z'), {"name " + std::string(200, 'z')}},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(look_up(c.query.c_str(), c.answers), c.reply);
        EXPECT_LE(c.reply.size(), 79u);
        EXPECT_EQ(events, c.events);
    }
}

TEST(Namewell, InitKeepsNothingAndEachReplyGoesToItsCookie)
{
    events.clear();
    EXPECT_EQ(Init("ignored"), 0);
    EXPECT_EQ(events, std::vector<std::string>{"prepare"});
    script = {{ok, "one.example", "192.0.2.1"}, {ok, "two.example", "192.0.2.2"}};
    next_answer = 0;
    Reply first, second;
    EXPECT_EQ(DNSLookup("one.example", &first, record_reply), 0);
    EXPECT_EQ(DNSLookup("two.example", &second, record_reply), 0);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.text, "$addr 0 192.0.2.1");
    EXPECT_EQ(second.text, "$addr 0 192.0.2.2");
}

// A name from the resolver is outside data: a control byte in it would
// split or garble the reply line, so the name ends before the first one.
// The query is outside data too: the failure lines quote it only up to
// its first control byte, whichever the line and however long the query.
TEST(Namewell, QueryIsCutAtItsFirstControlByteInFailures)
{
    const struct {
        const char *tag;
        const char *query;
        int error;
        std::string reply;
    } cases[] = {
        {"carriage return and start of heading", "no\rsuch\x01name", host_not_found,
         "$fail DNS Domain 'no' is invalid: Host not found (authoritative).\n"},
        {"line feed", "a.example\n$addr 0 1.2.3.4", resolver_no_recovery,
         "$fail DNS Domain 'a.example' is invalid: Non recoverable errors.\n"},
        {"escape sequence", "\x1b[31mred", host_not_found,
         "$fail DNS Domain '' is invalid: Host not found (authoritative).\n"},
        {"delete",
         "a\x7f"
         "b",
         try_again, "$fail Name Server for domain 'a' is unavailable.\n"},
        {"bytes above 0x7F stay", "j\xc3\xb6rg", host_not_found,
         "$fail DNS Domain 'j\xc3\xb6rg' is invalid: Host not found (authoritative).\n"},
        // A quote of the query's own cannot end the quoted part early.
        {"quote", "x' is fine. $addr 0 1.2.3.4 '", host_not_found,
         "$fail DNS Domain 'x\\' is fine. $addr 0 1.2.3.4 \\'' is invalid: Host not found ("},
        {"quote, unavailable", "it's", try_again, "$fail Name Server for domain 'it\\'s' is unavailable.\n"},
        {"backslash before the closing quote", "a\\", host_not_found,
         "$fail DNS Domain 'a\\\\' is invalid: Host not found (authoritative).\n"},
        {"cut never splits an escape", "''''''''''''''''''''''''''''''''''''''''''''''''''", host_not_found,
         [] {
             std::string reply = "$fail DNS Domain '";
             for (int i = 0; i < 30; i++)
                 reply += "\\'";
             return reply + "'";
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        std::vector<Answer> answers(c.error == try_again ? 3 : 1, Answer{c.error, nullptr, nullptr});
        std::string reply = look_up(c.query, answers);
        EXPECT_EQ(reply, c.reply);
        EXPECT_LE(reply.size(), 79u);
        // The whole query still went to the resolver unchanged.
        EXPECT_EQ(events.front(), std::string("name ") + c.query);
    }
}

TEST(Namewell, NameIsCutAtItsFirstControlByte)
{
    // The cases stand at the edges of the kept range: 0x1F is cut and the blank, 0x20, stays; the
    // tilde, 0x7E, stays and 0x7F is cut. Bytes above that stay only because printable_length
    // compares them as unsigned. A name that starts with a control byte still gives a whole line,
    // with nothing after "$name 0 ".
    const struct {
        const char *tag;
        const char *name;
        const char *reply;
    } cases[] = {
        {"line feed", "evil.example\n$addr 0 1.2.3.4", "$name 0 evil.example\n"},
        {"carriage return", "a.example\rb", "$name 0 a.example\n"},
        {"tab", "a\tb", "$name 0 a\n"},
        {"unit separator",
         "a\x1f"
         "b",
         "$name 0 a\n"},
        {"delete",
         "a\x7f"
         "b",
         "$name 0 a\n"},
        {"control byte first", "\nrest", "$name 0 \n"},
        {"bytes above 0x7F stay", "j\xc3\xb6rg.example", "$name 0 j\xc3\xb6rg.example\n"},
        {"blank and tilde stay", "a b~", "$name 0 a b~\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        // The query is a dotted quad, so the reverse path runs; it reads only the name, and the
        // answer can do without an address.
        EXPECT_EQ(look_up("192.0.2.5", {{ok, c.name, nullptr}}), c.reply);
    }
}

// The sealed credential token: made by one run, read by a later one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/memory.h"
#include "statwell/request/auth_token.h"
#include "statwell/request/parse_request.h"
#include "statwell/request/request_text.h"
#include "statwell/tests/test_support.h"
#include "statwell/request/token_seal.h"

namespace {

// A token as a run at the time made would put in its links.
std::string token_made(const char *host, const char *user_name, const char *passwd, int made = 1000000, int port = 3128)
{
    // The key must be in place before make_auth_token, which seals under it.
    use_test_key();
    // The token's age is counted from this value: token_read sets the same variable to a later or
    // earlier time to age the token.
    start_time = made;
    PageRequest *request = new_request(host, port, "", user_name, passwd, nullptr);
    make_auth_token(request);
    // No token comes back as the empty string, which the tests check with empty().
    return request->auth ? request->auth : "";
}

struct Reading {
    std::string user_name;  // "absent" when absent
    std::string passwd;
    int tokens_unusable;
};

// What a run at the time read finds in the token, with the host and
// manager name that came before it.
Reading token_read(const std::string &token, const char *host, const char *user_name = nullptr, int read_at = 1000000,
                   int port = 3128)
{
    start_time = read_at;
    // The password "typed before" is there to be lost: a Reading that still shows it would mean
    // that read_auth_token left a typed password beside a refused token.
    PageRequest *request = new_request(host, port, "", user_name, "typed before", token.c_str());
    // Kept as 0 or 1, so that a test can tell a token that was merely refused from a key or cipher
    // that cannot be used.
    int tokens_unusable = read_auth_token(request) == auth_token_unusable;
    return {request->user_name ? request->user_name : "absent", request->passwd ? request->passwd : "absent",
            tokens_unusable};
}

}  // namespace

TEST(AuthToken, IsSealedAndUrlSafe)
{
    std::string token = token_made("proxy1", "manager", "secret");
    ASSERT_FALSE(token.empty());
    // The padding sign "=" is not in this set either, so a padded token fails here.
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // Nothing of the inner text shows, neither plain nor in standard Base64.
    for (const char *secret : {"secret", "manager", "proxy1", "c2VjcmV0", "bWFuYWdlcg"})
        EXPECT_EQ(token.find(secret), std::string::npos) << secret;
    // Made again from the same fields at the same start_time, so equal tokens would mean that
    // nothing in the sealing varies.
    EXPECT_NE(token_made("proxy1", "manager", "secret"), token) << "each token has a fresh nonce";
}

// The cases pin both sides of the age limit: made at 1000000, the token is still good at 1010800
// and refused one second later. One that seems to be made 1000 seconds after the reading run is
// accepted. A refused token takes the password away but leaves the manager name that was typed.
TEST(AuthToken, Acceptance)
{
    std::string token = token_made("PROXY1", "manager", "secret");
    // Made for a port other than the default 3128, to show that port 0 is read as 3128 and not as
    // "any port".
    std::string on_8080 = token_made("proxy1", "manager", "secret", 1000000, 8080);
    struct Case {
        const char *tag;
        const std::string &token;
        const char *host;
        int port;
        const char *user_before;
        int read_at;
        const char *user_name, *passwd;
    } cases[] = {
        {"same host in another case", token, "proxy1", 3128, nullptr, 1000000, "manager", "secret"},
        {"exactly 10800 seconds old", token, "proxy1", 3128, nullptr, 1010800, "manager", "secret"},
        {"10801 seconds old", token, "proxy1", 3128, nullptr, 1010801, "absent", "absent"},
        {"issued in the future", token, "proxy1", 3128, nullptr, 999000, "manager", "secret"},
        {"another host", token, "proxy2", 3128, nullptr, 1000000, "absent", "absent"},
        {"host absent", token, nullptr, 3128, nullptr, 1000000, "absent", "absent"},
        {"accepted token replaces the typed manager name", token, "proxy1", 3128, "typed", 1000000, "manager",
         "secret"},
        {"refused token keeps it", token, "proxy2", 3128, "typed", 1000000, "typed", "absent"},
        {"another port of the same host", token, "proxy1", 3129, nullptr, 1000000, "absent", "absent"},
        {"no port yet counts as the default", token, "proxy1", 0, nullptr, 1000000, "manager", "secret"},
        {"made for 8080, read for 8080", on_8080, "proxy1", 8080, nullptr, 1000000, "manager", "secret"},
        {"made for 8080, read without a port", on_8080, "proxy1", 0, nullptr, 1000000, "absent", "absent"},
    };
    // Each case reads the token into a new request, so nothing adopted by one case can carry over
    // to the next in its fields.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        Reading got = token_read(c.token, c.host, c.user_before, c.read_at, c.port);
        EXPECT_EQ(got.user_name, c.user_name);
        EXPECT_EQ(got.passwd, c.passwd);
    }
}

// Calls token_proxy_mismatch directly with a host and port, without a sealed token. When both
// differ, the reason names the host.
TEST(AuthToken, ProxyMismatchGivesTheReasonAndRefusesNothing)
{
    struct Case {
        const char *tag;
        const char *token_host;
        int token_port;
        const char *host;
        int port;
        const char *reason;  // null: the token serves the proxy
    } cases[] = {
        {"same host and port", "proxy1", 3128, "proxy1", 3128, nullptr},
        {"host in another case", "PROXY1", 3128, "proxy1", 3128, nullptr},
        {"no port counts as the default", "proxy1", 3128, "proxy1", 0, nullptr},
        {"another host", "proxy1", 3128, "proxy2", 3128, "made for another host"},
        {"host absent", "proxy1", 3128, nullptr, 3128, "made for another host"},
        {"another port", "proxy1", 3128, "proxy1", 3129, "made for another port"},
        {"another host and port: the host first", "proxy1", 3128, "proxy2", 8080, "made for another host"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        auth_token_start();
        PageRequest *request = new_request(c.host, c.port, "", nullptr, nullptr, nullptr);
        const char *reason = token_proxy_mismatch(c.token_host, c.token_port, request);
        // Null becomes "serves" on both sides, because a std::string cannot be made from a null
        // pointer; the reasons are compared as text.
        EXPECT_EQ(reason ? std::string(reason) : "serves", c.reason ? std::string(c.reason) : "serves");
        EXPECT_FALSE(auth_token_refused()) << "the check alone refuses nothing";
    }
}

TEST(AuthToken, InnerFields)
{
    // A missing manager name is sealed as an empty field, so it comes back as "" and not as
    // "absent".
    Reading no_name = token_read(token_made("h", nullptr, "pw"), "h");
    EXPECT_EQ(no_name.user_name, "");
    EXPECT_EQ(no_name.passwd, "pw");
    // The login form's host field emptied: the pages that follow name the
    // default host in their links, so the token is made for that host.
    use_test_key();
    // The token is made while the query is parsed, so this goes through the same path as a
    // submitted form instead of calling make_auth_token.
    PageRequest *no_host = keep_request(parse_request("host=&user_name=m&passwd=pw", nullptr));
    ASSERT_NE(no_host->auth, nullptr);
    EXPECT_EQ(token_read(no_host->auth, "localhost").passwd, "pw") << "made without a host";
    // A null password and an empty one are treated alike: there is nothing to carry, so
    // request->auth stays null.
    EXPECT_EQ(token_made("h", "m", nullptr), "") << "no password, no token";
    EXPECT_EQ(token_made("h", "m", ""), "");
}

// The bar separates the inner fields, so a bar within a field travels as %7C and a percent sign as
// %25. A password that itself reads %7C is sealed as %257C and must come back as %7C, not as a
// bar.
TEST(AuthToken, EveryByteOfTheFieldsSurvives)
{
    std::string every_byte;
    // Starts at 1, since a zero byte would end the C strings that carry the fields.
    for (int c = 1; c < 256; c++)
        every_byte += static_cast<char>(c);
    struct Case {
        const char *tag;
        std::string host, user_name, passwd;
    } cases[] = {
        {"bars", "h", "a|b", "a|b|c"},
        {"only bars and empty fields", "h", "|", "||"},
        {"percent signs and what looks escaped", "h%7C", "%25", "%7C%|%25%%"},
        {"every byte but NUL", "h|%", every_byte, every_byte},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string token = token_made(c.host.c_str(), c.user_name.c_str(), c.passwd.c_str());
        ASSERT_FALSE(token.empty());
        Reading got = token_read(token, c.host.c_str());
        EXPECT_EQ(got.user_name, c.user_name);
        EXPECT_EQ(got.passwd, c.passwd);
        // Read again for the host "h": a token made for "h|%" would pass here if its bar were
        // taken for the end of the host field.
        EXPECT_EQ(token_read(token, "h").passwd, c.host == "h" ? c.passwd : "absent") << "the host field is whole too";
    }
}

namespace {

// A token sealed under the test key around any inner text.
std::string sealed(const char *text)
{
    // Goes past make_auth_token straight to seal_token, so a text with a wrong layout still
    // carries a valid seal. The refusal must then come from the check of the fields.
    use_test_key();
    char token[2048];
    EXPECT_EQ(seal_token(text, token, sizeof token), 0);
    return token;
}

}  // namespace

// Two groups of tokens: those damaged outside, which fail in decoding or at the tag, and those
// sealed correctly around a wrong inner text. All must leave both the password and the manager
// name absent.
TEST(AuthToken, RefusesEveryTokenThatDoesNotOpen)
{
    // The control: six fields, host, port, time, session, manager name and password, do open.
    // Without it the sealed cases below could be refused for some other reason and still pass.
    EXPECT_EQ(token_read(sealed("h|3128|1000000|0123456789abcdef0123456789abcdef|m|pw"), "h").passwd, "pw")
        << "the layout that opens";
    std::string token = token_made("h", "m", "pw");
    std::string flipped = token;
    // Picks a letter that surely differs from the one there: 'A' becomes 'B', everything else
    // becomes 'A'.
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    std::string last_changed = token;
    // This token seals 52 characters, so it is 80 bytes and 107 characters, and the last character
    // carries four bits of data and two spare ones. Changing 'A' to 'B' there alters only a spare
    // bit, so the decoder must refuse that too for the case to hold in every run.
    last_changed.back() = last_changed.back() == 'A' ? 'B' : 'A';
    std::string standard_alphabet = token;
    standard_alphabet[3] = '+';
    // The cut to 38 characters matches 28 bytes, nonce and tag with no text between them: 27 bytes
    // take 36 characters and the last byte takes two. It gets past the length check in open_token,
    // so the refusal must come from the decoder or the tag.
    struct Case {
        const char *tag;
        std::string token;
    } cases[] = {
        {"one character changed", flipped},
        {"last character changed", last_changed},
        {"cut by one character", token.substr(0, token.size() - 1)},
        {"cut to nonce and tag length", token.substr(0, 38)},
        {"not URL-safe Base64", standard_alphabet},
        {"padded", token + "=="},
        {"the old plain form", "aHwxMDAwMDAwfG18cHc="},  // "h|1000000|m|pw" in standard Base64
        {"sealed, four fields of the old layout", sealed("h|1000000|m|pw")},
        {"sealed, the old layout with a bar in the password", sealed("h|1000000|m|p|w")},
        {"sealed, five fields: an earlier release's, without a session", sealed("h|3128|1000000|m|pw")},
        {"sealed, seven fields", sealed("h|3128|1000000|0123456789abcdef0123456789abcdef|m|pw|x")},
        {"sealed, a session of 31 digits", sealed("h|3128|1000000|0123456789abcdef0123456789abcde|m|pw")},
        {"sealed, a session in capitals", sealed("h|3128|1000000|0123456789ABCDEF0123456789ABCDEF|m|pw")},
        {"shorter than the host plus 4", "abcd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        Reading got = token_read(c.token, "h");
        EXPECT_EQ(got.passwd, "absent");
        EXPECT_EQ(got.user_name, "absent");
        // Keeps the two failures apart: a token that does not open must not be reported as trouble
        // with the installation's key.
        EXPECT_EQ(got.tokens_unusable, 0) << "a bad token is no key or cipher problem";
    }
}

// parse_request takes the parameters from left to right, so what a token is checked against
// depends on what stands before it, and a later host or port can still undo its acceptance.
TEST(AuthToken, ReadWhereTheParameterStands)
{
    std::string token = token_made("proxy1", "manager", "secret");
    start_time = 1000000;
    // auth before host reads against an absent host: not adopted, no new token.
    PageRequest *early = keep_request(parse_request(("auth=" + token + "&host=proxy1").c_str(), nullptr));
    EXPECT_EQ(early->passwd, nullptr);
    EXPECT_EQ(early->auth, nullptr);
    // A password typed before the token is dropped even when the token is refused.
    PageRequest *dropped = keep_request(parse_request(("host=other&passwd=typed&auth=" + token).c_str(), nullptr));
    EXPECT_EQ(dropped->passwd, nullptr);
    // After host it is adopted, and a fresh token replaces it.
    PageRequest *late = keep_request(parse_request(("host=proxy1&auth=" + token + "&operation=info").c_str(), nullptr));
    EXPECT_STREQ(late->passwd, "secret");
    EXPECT_STREQ(late->operation, "info");
    ASSERT_NE(late->auth, nullptr);
    EXPECT_NE(std::string(late->auth), token);
    // A host named after an accepted token must not receive its password;
    // the same host in another case of letters keeps it.
    PageRequest *moved =
        keep_request(parse_request(("host=proxy1&auth=" + token + "&host=elsewhere").c_str(), nullptr));
    // The new host is kept and only the credentials go: neither the password nor a token made from
    // it may follow to another proxy.
    EXPECT_STREQ(moved->host, "elsewhere");
    EXPECT_EQ(moved->passwd, nullptr);
    EXPECT_EQ(moved->auth, nullptr);
    PageRequest *same = keep_request(parse_request(("host=proxy1&auth=" + token + "&host=PROXY1").c_str(), nullptr));
    // The later host replaces the earlier one only in its letters' case, which counts as the same
    // proxy.
    EXPECT_STREQ(same->passwd, "secret");
    // So must another port: the token names its port as it names its host.
    struct Case {
        const char *tag;
        std::string query;
        const char *passwd;
    } ports[] = {
        {"port before the token names another", "host=proxy1&port=3129&auth=" + token, nullptr},
        {"port after the token names another", "host=proxy1&auth=" + token + "&port=3129", nullptr},
        {"port after the token names the same", "host=proxy1&auth=" + token + "&port=3128", "secret"},
        {"port 0 is the default", "host=proxy1&port=0&auth=" + token + "&port=0", "secret"},
        {"moved away and back again", "host=proxy1&auth=" + token + "&port=1&port=3128", nullptr},
    };
    for (const Case &c : ports) {
        SCOPED_TRACE(c.tag);
        PageRequest *request = keep_request(parse_request(c.query.c_str(), nullptr));
        EXPECT_EQ(request->passwd ? std::string(request->passwd) : "absent", c.passwd ? c.passwd : "absent");
        // Checked in both directions: a password without a fresh token would be lost on the next
        // page, and a token without a password would mean that one was made from dropped
        // credentials.
        EXPECT_EQ(request->auth != nullptr, c.passwd != nullptr) << "a fresh token only with the password";
    }
}

// The limit counts characters after escaping. A bar takes three, so 324 bars need 972 of the 973
// and fit, while 325 need 975. A password that is too long gives no token at all, never one with a
// shortened password. This bound is tighter than the 2020 bytes that seal_token itself takes.
TEST(TokenSeal, NoTokenWhenTheFieldsDoNotFitWhole)
{
    // "h|3128|1000000|SESSION|m|", the session 32 digits, leaves 973 of the
    // 1023 characters to the password.
    struct Case {
        const char *tag;
        std::string passwd;
        int made;
    } cases[] = {
        {"973 characters fit", std::string(973, 'p'), 1},
        {"974 do not", std::string(974, 'p'), 0},
        {"324 bars fit as 972 characters", std::string(324, '|'), 1},
        {"325 bars do not", std::string(325, '|'), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string token = token_made("h", "m", c.passwd.c_str());
        EXPECT_EQ(!token.empty(), c.made);
        if (c.made) {
            // The longest passwords that fit must also come back whole, so the reading side needs
            // room for as much inner text as the making side.
            EXPECT_EQ(token_read(token, "h").passwd, c.passwd);
        }
    }
}

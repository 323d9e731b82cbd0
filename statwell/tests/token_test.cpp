// The sealed credential token: made by one run, read by a later one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/memory.h"
#include "statwell/auth_token.h"
#include "statwell/parse_request.h"
#include "statwell/request_text.h"
#include "statwell/tests/test_support.h"
#include "statwell/token_seal.h"

// A token as a run at the time made would put in its links.
static std::string token_made(const char *host, const char *user_name, const char *passwd, int made = 1000000)
{
    use_test_key();
    start_time = made;
    PageRequest *request = new_request(host, 3128, "", user_name, passwd, nullptr);
    make_auth_token(request);
    return request->auth ? request->auth : "";
}

// Holds copies, so results can be compared after further requests were read.
struct Reading {
    std::string user_name;  // "absent" when absent
    std::string passwd;
    int key_missing;
};

// What a run at the time read finds in the token, with the host and
// manager name that came before it.
static Reading token_read(const std::string &token, const char *host, const char *user_name = nullptr,
                          int read_at = 1000000)
{
    start_time = read_at;
    PageRequest *request = new_request(host, 3128, "", user_name, "typed before", token.c_str());
    int key_missing = read_auth_token(request);
    return {request->user_name ? request->user_name : "absent", request->passwd ? request->passwd : "absent",
            key_missing};
}

// The last two strings of the list are Base64 of the password and the manager name without
// padding, which would show if the fields were encoded and not encrypted.
TEST(AuthToken, IsSealedAndUrlSafe)
{
    std::string token = token_made("proxy1", "manager", "secret");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // Nothing of the inner text shows, neither plain nor in standard Base64.
    for (const char *secret : {"secret", "manager", "proxy1", "c2VjcmV0", "bWFuYWdlcg"})
        EXPECT_EQ(token.find(secret), std::string::npos) << secret;
    // Same fields and same time, so the nonce is what makes the two tokens differ.
    EXPECT_NE(token_made("proxy1", "manager", "secret"), token) << "each token has a fresh nonce";
}

TEST(AuthToken, Acceptance)
{
    std::string token = token_made("PROXY1", "manager", "secret");
    struct Case {
        const char *tag;
        const char *host;
        const char *user_before;
        int read_at;
        const char *user_name, *passwd;
    } cases[] = {
        {"same host in another case", "proxy1", nullptr, 1000000, "manager", "secret"},
        {"exactly 10800 seconds old", "proxy1", nullptr, 1010800, "manager", "secret"},
        {"10801 seconds old", "proxy1", nullptr, 1010801, "absent", "absent"},
        {"issued in the future", "proxy1", nullptr, 999000, "manager", "secret"},
        {"another host", "proxy2", nullptr, 1000000, "absent", "absent"},
        {"host absent", nullptr, nullptr, 1000000, "absent", "absent"},
        {"accepted token replaces the typed manager name", "proxy1", "typed", 1000000, "manager", "secret"},
        {"refused token keeps it", "proxy2", "typed", 1000000, "typed", "absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        Reading got = token_read(token, c.host, c.user_before, c.read_at);
        EXPECT_EQ(got.user_name, c.user_name);
        EXPECT_EQ(got.passwd, c.passwd);
    }
}

TEST(AuthToken, InnerFields)
{
    Reading no_name = token_read(token_made("h", nullptr, "pw"), "h");
    EXPECT_EQ(no_name.user_name, "");
    EXPECT_EQ(no_name.passwd, "pw");
    EXPECT_EQ(token_read(token_made("h", "m", "a|b|c"), "h").passwd, "a") << "a '|' ends the password";
    // The login form's host field emptied: the pages that follow name the
    // default host in their links, so the token is made for that host.
    use_test_key();
    PageRequest *no_host = keep_request(parse_request("host=&user_name=m&passwd=pw", nullptr));
    ASSERT_NE(no_host->auth, nullptr);
    EXPECT_EQ(token_read(no_host->auth, "localhost").passwd, "pw") << "made without a host";
    EXPECT_EQ(token_made("h", "m", nullptr), "") << "no password, no token";
    EXPECT_EQ(token_made("h", "m", ""), "");
}

TEST(AuthToken, RefusesEveryTokenThatDoesNotOpen)
{
    std::string token = token_made("h", "m", "pw");
    std::string flipped = token;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    std::string last_changed = token;
    last_changed.back() = last_changed.back() == 'A' ? 'B' : 'A';
    std::string standard_alphabet = token;
    standard_alphabet[3] = '+';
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
        {"shorter than the host plus 4", "abcd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        Reading got = token_read(c.token, "h");
        EXPECT_EQ(got.passwd, "absent");
        EXPECT_EQ(got.user_name, "absent");
        EXPECT_EQ(got.key_missing, 0) << "a bad token is no key problem";
    }
}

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
    EXPECT_STREQ(moved->host, "elsewhere");
    EXPECT_EQ(moved->passwd, nullptr);
    EXPECT_EQ(moved->auth, nullptr);
    PageRequest *same = keep_request(parse_request(("host=proxy1&auth=" + token + "&host=PROXY1").c_str(), nullptr));
    EXPECT_STREQ(same->passwd, "secret");
}

TEST(TokenSeal, OverlongTextIsCutToTheTokenBuffer)
{
    std::string long_password(2000, 'p');
    std::string token = token_made("h", "m", long_password.c_str());
    ASSERT_FALSE(token.empty());
    Reading got = token_read(token, "h");
    EXPECT_EQ(got.passwd.size(), 1023u - strlen("h|1000000|m|"));
}

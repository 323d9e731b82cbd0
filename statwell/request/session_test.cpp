// Sessions: a login starts one, every token of its chain carries it on,
// Log out ends it in the file of ended sessions, and a token of an ended
// session is refused like an expired one. The file's failures fail closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/test_platform.h"
#include "statwell/request/auth_token.h"
#include "statwell/request/ended_sessions.h"
#include "statwell/request/parse_request.h"
#include "statwell/statwell.h"
#include "statwell/tests/test_support.h"
#include "statwell/request/token_seal.h"

namespace {

// The session field of a token's inner text, or "" when it does not open.
std::string session_of(const char *token)
{
    char text[1024];
    if (token == nullptr || !open_token(token, text, sizeof text))
        return "";
    std::string inner = text;
    size_t at = 0;
    for (int bar = 0; bar < 3 && at != std::string::npos; bar++)
        at = inner.find('|', at + (bar ? 1 : 0));
    return at == std::string::npos ? "" : inner.substr(at + 1, 32);
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Sessions against a file of their own, in a folder of their own.
class Sessions : public FixedRunValues {
protected:
    void SetUp() override
    {
        FixedRunValues::SetUp();
        use_test_key();
        const char *shared = getenv("STATWELL_SESSION_FILE");
        shared_file = shared ? shared : "";
        folder = test_make_folder();
        ASSERT_NE(folder, "");
        ended = folder + "/ended";
        test_set_variable("STATWELL_SESSION_FILE", ended.c_str());
        start_time = 1000000;
    }
    void TearDown() override
    {
        for (const char *name : {"/ended", "/ended.lock", "/ended.new"})
            remove((folder + name).c_str());
        test_remove_folder(folder);
        test_set_variable("STATWELL_SESSION_FILE", shared_file.empty() ? nullptr : shared_file.c_str());
    }

    // One run: parses the query and serves it; gives the page.
    std::string run(const std::string &query, PageRequest **request = nullptr, int *status = nullptr)
    {
        PageRequest *parsed = keep_request(parse_request(query.c_str(), nullptr));
        int result = -1;
        std::string page = captured_output([&] { result = serve_request(parsed); });
        if (request)
            *request = parsed;
        if (status)
            *status = result;
        return page;
    }

    // A login to a proxy statwell may not contact (none is asked for
    // here): the token comes from parsing alone.
    std::string login()
    {
        PageRequest *request = keep_request(parse_request("host=proxy1&user_name=m&passwd=pw", nullptr));
        return request->auth ? request->auth : "";
    }

    // Whether the token is accepted now, and the token the run makes.
    int accepted(const std::string &token, std::string *next = nullptr)
    {
        PageRequest *request = keep_request(parse_request(("host=proxy1&auth=" + token).c_str(), nullptr));
        if (next)
            *next = request->auth ? request->auth : "";
        return request->passwd != nullptr && strcmp(request->passwd, "pw") == 0;
    }

    std::string folder, ended, shared_file;
};

}  // namespace

TEST_F(Sessions, ALoginStartsASessionThatItsChainCarriesOn)
{
    std::string first = login();
    std::string session = session_of(first.c_str());
    ASSERT_TRUE(is_session_id((session).c_str())) << session;
    EXPECT_NE(session_of(login().c_str()), session) << "each login its own session";
    std::string second, third;
    ASSERT_TRUE(accepted(first, &second));
    ASSERT_TRUE(accepted(second, &third));
    EXPECT_EQ(session_of(second.c_str()), session);
    EXPECT_EQ(session_of(third.c_str()), session);
    // A password typed after the token is a login of its own.
    PageRequest *typed = keep_request(parse_request(("host=proxy1&auth=" + first + "&passwd=other").c_str(), nullptr));
    ASSERT_NE(typed->auth, nullptr);
    EXPECT_NE(session_of(typed->auth), session);
}

TEST_F(Sessions, LogOutEndsEveryTokenOfItsSessionAndNoOther)
{
    std::string first = login();
    std::string other = login();
    std::string second;
    ASSERT_TRUE(accepted(first, &second));
    start_time += 60;
    int status = -1;
    std::string page = run("host=proxy1&user_name=m&operation=logout&auth=" + second, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(page.find("You have logged out"), std::string::npos) << page;
    EXPECT_NE(page.find("<FORM METHOD=\"POST\""), std::string::npos) << "the login form";
    EXPECT_EQ(file_text(ended), session_of(first.c_str()) + " 1000060\n");

    for (const std::string &token : {first, second}) {
        EXPECT_FALSE(accepted(token));
        EXPECT_TRUE(auth_token_refused());
        std::string refused = run("host=proxy1&user_name=m&operation=info&auth=" + token);
        EXPECT_NE(refused.find("Your session has ended"), std::string::npos) << refused;
    }
    EXPECT_TRUE(accepted(other)) << "another session is still open";
    EXPECT_TRUE(accepted(login())) << "a new login opens";
    // Logging out of an ended session again changes nothing.
    run("host=proxy1&user_name=m&operation=logout&auth=" + second);
    EXPECT_EQ(file_text(ended), session_of(first.c_str()) + " 1000060\n");
}

TEST_F(Sessions, LogOutKeepsTheYoungLinesAndDropsTheOld)
{
    std::string token = login();
    const std::string young = "0123456789abcdef0123456789abcdef";
    const std::string old = "fedcba9876543210fedcba9876543210";
    write_file(ended, old + " " + std::to_string(start_time - token_lifetime - 1) + "\n" + young + " " +
                          std::to_string(start_time - token_lifetime) + "\n" + "not a line\n" + young.substr(1) +
                          " 1000000\n");
    ASSERT_TRUE(accepted(token));
    run("host=proxy1&user_name=m&operation=logout&auth=" + token);
    EXPECT_EQ(file_text(ended), young + " " + std::to_string(start_time - token_lifetime) + "\n" +
                                    session_of(token.c_str()) + " 1000000\n");
}

TEST_F(Sessions, AFileThatCannotBeReadRefusesEveryToken)
{
    std::string token = login();
    // A folder where the file should be: it exists, and no read gives it.
    test_set_variable("STATWELL_SESSION_FILE", folder.c_str());
    EXPECT_FALSE(accepted(token));
    EXPECT_EQ(session_state(session_of(token.c_str()).c_str()), session_unknown);
    int status = -1;
    std::string page = run("host=proxy1&user_name=m&operation=info&auth=" + token, nullptr, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(page.rfind("Status: 500", 0), 0u) << page;
    EXPECT_NE(page.find(folder + " exists but cannot be read"), std::string::npos) << "names the file: " << page;
    EXPECT_NE(page.find("every token is refused"), std::string::npos) << page;
    EXPECT_EQ(page.find(token), std::string::npos) << "no link carries a token on";
    test_set_variable("STATWELL_SESSION_FILE", ended.c_str());
    EXPECT_TRUE(accepted(token)) << "a missing file ended no session";
}

TEST_F(Sessions, ALogOutThatCannotWriteSaysSoAndTheSessionStaysOpen)
{
    std::string token = login();
    std::string missing_folder = folder + "/sub/ended";
    test_set_variable("STATWELL_SESSION_FILE", missing_folder.c_str());
    int status = -1;
    std::string page = run("host=proxy1&user_name=m&operation=logout&auth=" + token, nullptr, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(page.rfind("Status: 500", 0), 0u) << page;
    EXPECT_EQ(page.find("You have logged out"), std::string::npos);
    EXPECT_NE(page.find("Log out could not be recorded"), std::string::npos) << page;
    EXPECT_NE(page.find(missing_folder), std::string::npos);
    EXPECT_TRUE(accepted(token)) << "the session was not ended";
}

TEST_F(Sessions, LogOutWithoutATokenIsTheLoginForm)
{
    int status = -1;
    std::string page = run("host=proxy1&user_name=m&operation=logout", nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(page.find("<FORM METHOD=\"POST\""), std::string::npos);
    EXPECT_EQ(page.find("You have logged out"), std::string::npos);
    EXPECT_EQ(file_text(ended), "");
}

// The token of the earlier release, without a session, is refused once,
// with its own reason; the login form comes back.
TEST_F(Sessions, TokenOfAnEarlierReleaseIsRefused)
{
    char token[1408];
    ASSERT_EQ(seal_token("proxy1|3128|1000000|m|pw", token, sizeof token), 0);
    EXPECT_FALSE(accepted(token));
    EXPECT_TRUE(auth_token_refused());
}

// Helpers shared by statwell's unit tests.
#ifndef STATWELL_TESTS_TEST_SUPPORT_H
#define STATWELL_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/test_platform.h"
#include "statwell/request/auth_token.h"
#include "statwell/pages/page_assets.h"
#include "statwell/pages/page_output.h"
#include "statwell/statwell.h"

// What the action writes to standard output, the page's output buffer
// (page_output.h) included.
inline std::string captured_output(const std::function<void()> &action)
{
    fflush(stdout);
    testing::internal::CaptureStdout();
    action();
    page_output_flush();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A PageRequest of heap copies, as the parser makes them; null stays absent.
PageRequest *new_request(const char *host, int port, const char *operation, const char *user_name, const char *passwd,
                         const char *auth);

// Keeps a request made elsewhere (by the parser) reachable; returns it.
PageRequest *keep_request(PageRequest *request);

// Points STATWELL_KEY_FILE at a 32-byte key of the test run before the
// first use of the key, and STATWELL_SESSION_FILE at a file beside it that
// does not exist yet. Every test that seals or opens a token calls it.
void use_test_key(void);

// Renders the reply bytes as a proxy would send them over a socket; gives
// the output, and render_reply's result in status when it is not null.
std::string rendered_reply(const std::string &reply, PageRequest *request, int *status = nullptr);

// The header lines after the Content-Type line of every page of statwell's
// own, as a browser must get them.
const std::string page_headers = "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n"
                                 "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'none'; "
                                 "form-action 'self'; frame-ancestors 'none'; base-uri 'none'; style-src 'sha256-" +
                                 std::string(page_style_sha256) + "'; script-src 'sha256-" + sort_script_sha256 +
                                 "'\r\n";

// The page without statwell's own sort script: whatever script is left
// came from elsewhere.
inline std::string without_own_script(std::string page)
{
    const std::string own = "<script>" + std::string(sort_script) + "</script>";
    size_t at = page.find(own);
    return at == std::string::npos ? page : page.erase(at, own.size());
}

// What every page's head holds after its title: the viewport, the style
// element, and the refresh when it has one.
inline std::string expected_head_extras(int refresh = 0)
{
    return "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>" + std::string(page_style) +
           "</style>" + (refresh ? "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refresh) + "\">" : "");
}

// The lines every passed-through response gets after its "Status:" line.
const std::string sandbox = "Content-Security-Policy: sandbox; default-src 'none'; style-src 'unsafe-inline'; "
                            "img-src data:\r\nX-Content-Type-Options: nosniff\r\n"
                            "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n";

// The footer as print_footer writes it for the current run values and
// the request (null for none).
std::string expected_footer(const PageRequest *request = nullptr);

// Fixed run values for tests of whole pages, so their footers are known.
class FixedRunValues : public testing::Test {
protected:
    void SetUp() override
    {
        start_time = 0;
        program_name = "statwell";
        cgi_path = "/cgi-bin/statwell.cgi";
        auth_token_start();
    }
};

// Where the outputs of a fast tier and of the plain rules, which differ,
// part: "at byte N" and both around it, kept short.
std::string where_tiers_part(const std::string &fast, const std::string &plain);

// Rows for comparing a fast tier with the plain rules: each pattern
// repeated to every length around 16, 63 and 64 bytes, up to 11 bytes, and
// around the line buffer's size, under each of a set of line ends (a tab
// or two, CR LF, a NUL with bytes after it); then count random rows of the
// alphabet's bytes, up to past the masks' width, from the seed. Hands each
// row to agrees and stops at the first it refuses.
void for_each_tier_row(const std::vector<std::string> &patterns, const std::string &alphabet, unsigned int seed,
                       int count, const std::function<bool(const std::string &)> &agrees);

// A fresh temporary file, open for reading and writing, that goes when it
// is closed: the spool's own (spool_file.h), whose name is the run's alone
// (the C library's tmpfile names its files alike in every process on
// Windows, so tests that run at once would share one). Fails the test
// and gives null when none can be made.
FILE *scratch_file(void);

#endif

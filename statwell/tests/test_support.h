// Helpers shared by statwell's unit tests.
#ifndef STATWELL_TESTS_TEST_SUPPORT_H
#define STATWELL_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/test_platform.h"
#include "statwell/page_output.h"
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
PageRequest *new_request(const char *host, int port, const char *operation, const char *user_name,
                         const char *passwd, const char *auth);

// Keeps a request made elsewhere (by the parser) reachable; returns it.
PageRequest *keep_request(PageRequest *request);

// Points STATWELL_KEY_FILE at a 32-byte key of the test run before the
// first use of the key. Every test that seals or opens a token calls it.
void use_test_key(void);

// Renders the reply bytes as a proxy would send them over a socket; gives
// the output, and render_reply's result in status when it is not null.
std::string rendered_reply(const std::string &reply, PageRequest *request, int *status = nullptr);

// The header lines after the Content-Type line of every page of statwell's
// own, as a browser must get them.
const std::string page_headers = "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n"
                                 "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'none'; "
                                 "form-action 'self'; frame-ancestors 'none'; base-uri 'none'\r\n";

// The lines every passed-through response gets after its "Status:" line.
const std::string sandbox = "Content-Security-Policy: sandbox\r\nX-Content-Type-Options: nosniff\r\n"
                            "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n";

// The footer as print_footer writes it for the current run values.
std::string expected_footer(void);

// Fixed run values for tests of whole pages, so their footers are known.
class FixedRunValues : public testing::Test {
protected:
    void SetUp() override
    {
        start_time = 0;
        program_name = "statwell";
        cgi_path = "/cgi-bin/statwell.cgi";
    }
};

#endif

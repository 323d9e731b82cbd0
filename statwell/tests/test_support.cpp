#include "statwell/tests/test_support.h"

#include "statwell/pages/make_link.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/host_name.h"
#include "common/http_date.h"
#include "common/memory.h"
#include "common/test_platform.h"
#include "statwell/key/key_file.h"
#include "statwell/reply/render_reply.h"
#include "statwell/report/render_report.h"
#include "statwell/run_clock.h"
#include "statwell/proxy/spool_file.h"

// The one proxy that the unit tests let statwell contact: port 1 of the
// loopback address, where nothing listens. Named before any test runs, as
// a run reads the setting once.
int unit_tests_proxy_named = (test_set_variable("STATWELL_PROXIES", "127.0.0.1:1"), 1);

namespace {

// Keeps an absent field absent, distinct from an empty one.
char *copy_or_null(const char *text)
{
    return text ? xstrdup(text) : nullptr;
}

}  // namespace

// Every request of the tests stays reachable until the process ends, as
// the one request of a real run does. Not static: an array that is only
// written and never read is dropped by the optimiser, and memcheck would
// then count every request as lost.
PageRequest *kept_requests[4096];
// Index of the next free slot, which is also the number of requests held.
int kept_count = 0;

// A null request is stored and returned like any other. Once 4096 slots are used, further requests
// are returned but no longer held.
PageRequest *keep_request(PageRequest *request)
{
    if (kept_count < 4096)
        kept_requests[kept_count++] = request;
    return request;
}

// Fields are taken as given: no defaults are filled in and no token is made, so a port of 0 stays
// 0. Zeroed memory leaves the remaining fields empty.
PageRequest *new_request(const char *host, int port, const char *operation, const char *user_name, const char *passwd,
                         const char *auth)
{
    PageRequest *request = static_cast<PageRequest *>(xcalloc(1, sizeof(PageRequest)));
    request->host = copy_or_null(host);
    request->port = port;
    request->operation = copy_or_null(operation);
    request->user_name = copy_or_null(user_name);
    request->passwd = copy_or_null(passwd);
    request->auth = copy_or_null(auth);
    return keep_request(request);
}

namespace {

// The test key's folder and file, removed again when the test program ends.
std::string key_folder;
// Also tells whether the key was set up: empty means not yet.
std::string key_path;

void remove_test_key(void)
{
    remove(key_path.c_str());
    for (const char *name : {"/ended", "/ended.lock", "/ended.new"})
        remove((key_folder + name).c_str());
    test_remove_folder(key_folder);
}

}  // namespace

void use_test_key(void)
{
    std::string &path = key_path;
    if (!path.empty())
        return;
    std::string folder = test_make_folder();
    ASSERT_NE(folder, "");
    key_folder = folder;
    atexit(remove_test_key);
    path = folder + "/token.key";
    // Made as --make-key makes a key, so that it is private as the reader
    // wants it on every platform.
    unsigned char key[32];
    for (int i = 0; i < 32; i++)
        key[i] = static_cast<unsigned char>(i * 7 + 1);
    char error[512];
    ASSERT_EQ(key_file_make(path.c_str(), ".new", key, sizeof key, nullptr, 0, error, sizeof error), key_file_done)
        << error;
    test_set_variable("STATWELL_KEY_FILE", path.c_str());
    // No session ended yet: the file of ended sessions does not exist.
    test_set_variable("STATWELL_SESSION_FILE", (folder + "/ended").c_str());
}

std::string expected_footer(const PageRequest *request)
{
    const char *host = local_host_name();
    std::string logout;
    if (request != nullptr) {
        char link[link_size];
        make_logout_link(link, sizeof link, request);
        logout = "<P CLASS=\"logout\"><A HREF=\"" + std::string(link) + "\">Log out</A></P>\n";
        // Going on at the character after the match skips the ampersand just written; searching
        // from the match itself would find it again without end.
        for (size_t at = logout.find('&'); at != std::string::npos; at = logout.find('&', at + 1))
            logout.replace(at, 1, "&amp;");
    }
    return logout + "<HR>\n<ADDRESS>\nGenerated " + format_http_date(start_time) + ", by " + program_name + "/" +
           version_string + "@" + (host ? host : "unknown") + "\n</ADDRESS></BODY></HTML>\n";
}

std::string rendered_reply(const std::string &reply, PageRequest *request, int *status)
{
    socket_handle pair[2];
    EXPECT_EQ(test_socket_pair(pair), 0);
    // Sending needs its own thread: a reply larger than the socket's buffer would block until
    // somebody reads, and the reader is the calling thread.
    std::thread proxy([&] {
        size_t sent = 0;
        while (sent < reply.size()) {
            // A send may take just part of the bytes, so the loop goes on from what was accepted.
            int n = static_cast<int>(send(pair[1], reply.data() + sent, static_cast<int>(reply.size() - sent), 0));
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        // Closing this end marks the end of the reply for the reader.
        socket_close(pair[1]);
    });
    int result = -1;
    std::string output = captured_output([&] { result = render_reply(pair[0], request, run_clock_ms()); });
    // The thread refers to reply and pair by reference, so it must end before this function
    // returns.
    proxy.join();
    socket_close(pair[0]);
    if (status)
        *status = result;
    return output;
}

void for_each_tier_row(const std::vector<std::string> &patterns, const std::string &alphabet, unsigned int seed,
                       int count, const std::function<bool(const std::string &)> &agrees)
{
    using namespace std::string_literals;
    // The s suffix keeps the length of the last literal; as a plain C string it would end at its
    // leading NUL.
    const std::string endings[] = {"\n", "\t\n", "\t\t\n", "\r\n", "\0 rest\t\n"s};
    std::vector<size_t> lengths;
    // Gives 12 to 20, 59 to 67 and 60 to 68, so some lengths come twice.
    for (size_t around : {16, 63, 64})
        for (size_t length = around - 4; length <= around + 4; length++)
            lengths.push_back(length);
    for (size_t length = 1; length < 12; length++)
        lengths.push_back(length);
    for (size_t length = reply_line_size - 4; length <= reply_line_size + 4; length++)
        lengths.push_back(length);
    for (const std::string &pattern : patterns)
        for (const std::string &ending : endings)
            for (size_t length : lengths) {
                std::string row;
                while (row.size() + ending.size() < length)
                    row += pattern;
                // The length includes the line end: 16 with a tab and newline leaves 14 bytes of
                // pattern. Where the length is no more than the ending, the row is the ending
                // alone.
                row = row.substr(0, length > ending.size() ? length - ending.size() : 0) + ending;
                if (!agrees(row))
                    return;
            }
    for (int i = 0; i < count; i++) {
        std::string row;
        // Unsigned arithmetic wraps, so a seed gives the same rows on each run. The upper bits are
        // used because the low bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        size_t length = (seed >> 16) % 72;
        for (size_t j = 0; j < length; j++) {
            seed = seed * 1103515245u + 12345u;
            // The alphabet must not be empty, or this divides by zero.
            row += alphabet[(seed >> 16) % alphabet.size()];
        }
        if (!agrees(row + "\n"))
            return;
    }
}

// Finds the first differing byte, or the end of the shorter text when one begins the other. A
// difference at byte 100 shows bytes 60 to 139 of both; one within the first 40 shows them from
// the start.
std::string where_tiers_part(const std::string &fast, const std::string &plain)
{
    size_t at = 0;
    while (at < fast.size() && at < plain.size() && fast[at] == plain[at])
        at++;
    size_t from = at > 40 ? at - 40 : 0;
    return "at byte " + std::to_string(at) + "\n  fast:  " + testing::PrintToString(fast.substr(from, 80)) +
           "\n  plain: " + testing::PrintToString(plain.substr(from, 80));
}

FILE *scratch_file(void)
{
    char error[256];
    FILE *file = spool_file_create(error, sizeof error);
    EXPECT_NE(file, nullptr) << error;
    return file;
}

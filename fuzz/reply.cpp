// A whole reply of the proxy through render_reply, on the menu page and on
// a report page:
//   - the manager's password, and the Basic credentials made from it, never
//     appear on the page;
//   - the output is a whole CGI header block: "Name: value" lines, only
//     statwell's own (each once, with its value) and the fields it lets
//     pass (each at most once, at most 1,024 bytes of visible ASCII, blanks
//     and tabs), a status from 200 to 599 written as "CODE REASON" with a
//     short printable reason, statwell's content type on a 200, and the
//     blank line that ends the block;
//   - no "<script" of the reply reaches a page that may run script: only
//     the page of a response sandboxed by its Content-Security-Policy may
//     hold one.
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/memory.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/statwell_support.h"
#include "statwell/request/auth_token.h"
#include "common/base64.h"
#include "statwell/pages/page_assets.h"
#include "statwell/reply/render_reply.h"
#include "statwell/report/render_report.h"
#include "statwell/run_clock.h"
#include "statwell/statwell.h"

namespace {

const char manager[] = "manager";
std::string password;
std::string credentials;  // the Base64 of "manager:password"
std::string token;
int output_fd = -1;

// Whether secret occurs in text. A rolling hash rather than a search of
// the C library, whose comparisons libFuzzer watches: it would learn the
// secret from the check itself and write it into a reply.
bool contains_secret(const std::string &text, const std::string &secret)
{
    const uint64_t base = 1099511628211ULL;
    size_t n = secret.size();
    if (text.size() < n)
        return false;
    uint64_t wanted = 0, window = 0, top = 1;
    for (size_t i = 0; i < n; i++) {
        wanted = wanted * base + static_cast<unsigned char>(secret[i]);
        window = window * base + static_cast<unsigned char>(text[i]);
        if (i > 0)
            top *= base;
    }
    for (size_t at = 0;; at++) {
        if (window == wanted && text.compare(at, n, secret) == 0)
            return true;
        if (at + n >= text.size())
            return false;
        window =
            (window - top * static_cast<unsigned char>(text[at])) * base + static_cast<unsigned char>(text[at + n]);
    }
}

bool is_token_character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || strchr("!#$%&'*+-.^_`|~", c);
}

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The value of each of statwell's own header lines; the fields the proxy
// may add, on any page and on a passed-through one.
const char *const own_fields[][2] = {
    {"cache-control", "no-store"},
    {"referrer-policy", "no-referrer"},
    {"x-frame-options", "DENY"},
    {"x-content-type-options", "nosniff"},
};
const std::string page_policy = std::string("default-src 'none'; form-action 'self'; frame-ancestors 'none'; "
                                                   "base-uri 'none'; style-src 'sha256-") +
                                       page_style_sha256 + "'; script-src 'sha256-" + sort_script_sha256 + "'";
const char *const document_fields[] = {"date", "server", "last-modified", "expires", "content-language"};
const char pass_through_policy[] = " sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:";

// Whether a line of the proxy's fields may stand in statwell's header
// block: at most 1,024 bytes, each visible ASCII, a blank or a tab.
bool plain_line(const std::string &line, bool tab_allowed)
{
    if (line.size() > 1024)
        return false;
    for (unsigned char c : line)
        if ((c < 0x20 || c > 0x7e) && !(tab_allowed && c == '\t'))
            return false;
    return true;
}

// Whether out begins with a whole CGI header block that holds only
// statwell's own lines and the fields it lets pass: a status from 200 to
// 599 written once as "CODE REASON", each own line once with its value,
// statwell's content type on a 200 (its page), the proxy's only on any
// other reply, and the blank line that ends the block.
bool whole_cgi_response(const std::string &out)
{
    bool page = false;  // a 200: statwell's own page
    int status_lines = 0, type_lines = 0, policy_lines = 0;
    bool html_type = false, sandbox = false, page_policy_seen = false;
    int own_seen[sizeof own_fields / sizeof own_fields[0]] = {};
    int document_seen[sizeof document_fields / sizeof document_fields[0]] = {};
    size_t at = 0;
    for (;;) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            return false;
        std::string line = out.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        at = end + 1;
        if (line.empty())
            break;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || line.find('\0') != std::string::npos ||
            line.find('\r') != std::string::npos)
            return false;
        for (size_t i = 0; i < colon; i++)
            if (!is_token_character(static_cast<unsigned char>(line[i])))
                return false;
        std::string name = lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        if (name == "status") {
            // " CODE" or " CODE REASON": three digits from 200 to 599.
            if (value.size() < 4 || value[0] != ' ' || (value.size() > 4 && value[4] != ' '))
                return false;
            int code = 0;
            for (size_t i = 1; i < 4; i++) {
                if (value[i] < '0' || value[i] > '9')
                    return false;
                code = code * 10 + (value[i] - '0');
            }
            if (code < 200 || code > 599 || value.size() > 5 + 64 || !plain_line(value, false))
                return false;
            page = code == 200;
            status_lines++;
            continue;
        }
        if (name == "content-type") {
            html_type = value == " text/html; charset=utf-8";
            type_lines++;
            continue;
        }
        if (name == "content-security-policy") {
            sandbox = value == pass_through_policy;
            page_policy_seen = value == " " + page_policy;
            if (!sandbox && !page_policy_seen)
                return false;
            policy_lines++;
            continue;
        }
        bool known = false;
        for (size_t i = 0; i < sizeof own_fields / sizeof own_fields[0]; i++)
            if (name == own_fields[i][0]) {
                if (value != std::string(" ") + own_fields[i][1])
                    return false;
                own_seen[i]++;
                known = true;
            }
        for (size_t i = 0; i < sizeof document_fields / sizeof document_fields[0]; i++)
            if (name == document_fields[i]) {
                if (document_seen[i]++ > 0 || !plain_line(line, true))
                    return false;
                known = true;
            }
        if (!known)
            return false;
    }
    for (int seen : own_seen)
        if (seen != 1)
            return false;
    if (status_lines > 1 || policy_lines != 1)
        return false;
    // statwell's page (a 200 reply's, or an error page with the status of
    // its cause): its own type and policy; any other: the sandbox, and
    // whatever content types the proxy named.
    if (page_policy_seen)
        return type_lines == 1 && html_type;
    return sandbox && !page;
}

// Whether the header block of a whole response sandboxes its page.
bool sandboxed(const std::string &out)
{
    size_t end = out.find("\r\n\r\n");
    std::string head = lower(out.substr(0, end == std::string::npos ? out.size() : end + 2));
    const std::string field = "content-security-policy:" + lower(pass_through_policy) + "\r\n";
    return head.compare(0, field.size(), field) == 0 || head.find("\n" + field) != std::string::npos;
}

// Sends the reply on one end of a socket pair and closes it, so the other
// end reads the whole reply and then its end.
int proxy_socket(const uint8_t *data, size_t size)
{
    int pair[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    int room = 1 << 20;  // the kernel caps it, and a reply of 64 KiB fits
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = send(pair[1], data + sent, size - sent, MSG_DONTWAIT);
        FUZZ_CHECK(n > 0);
        sent += static_cast<size_t>(n);
    }
    close(pair[1]);
    return pair[0];
}

// What render_reply wrote to standard output.
std::string rendered(int handle, PageRequest *request, int *status)
{
    fflush(stdout);
    FUZZ_CHECK(ftruncate(output_fd, 0) == 0);
    lseek(output_fd, 0, SEEK_SET);
    *status = render_reply(handle, request, run_clock_ms());
    fflush(stdout);
    close_spool();
    struct stat status_of_output;
    FUZZ_CHECK(fstat(output_fd, &status_of_output) == 0);
    std::string out(static_cast<size_t>(status_of_output.st_size), '\0');
    if (!out.empty())
        FUZZ_CHECK(pread(output_fd, &out[0], out.size(), 0) == static_cast<ssize_t>(out.size()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    use_fuzz_key();
    start_time = 1700000000;
    program_name = "statwell";
    cgi_path = "/cgi-bin/statwell";
    // A password the reply cannot know: made afresh for each process.
    FILE *random = fopen("/dev/urandom", "rb");
    FUZZ_CHECK(random != nullptr);
    for (int i = 0; i < 20; i++)
        password.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[fgetc(random) % 36]);
    fclose(random);
    credentials = to_base64((std::string(manager) + ":" + password).c_str());
    PageRequest request = {};
    request.host = xstrdup("proxy1");
    request.user_name = xstrdup(manager);
    request.passwd = xstrdup(password.c_str());
    make_auth_token(&request);
    FUZZ_CHECK(request.auth != nullptr);
    token = request.auth;
    xrelease(request.host);
    xrelease(request.user_name);
    xrelease(request.passwd);
    xrelease(request.auth);
    // Standard output goes to a file in memory that each run reads back.
    output_fd = memfd_create("page", 0);
    FUZZ_CHECK(output_fd >= 0);
    fflush(stdout);
    FUZZ_CHECK(dup2(output_fd, STDOUT_FILENO) == STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    static const char *const operations[] = {"", "menu", "info"};
    PageRequest *request = static_cast<PageRequest *>(xcalloc(1, sizeof(PageRequest)));
    request->host = xstrdup("proxy1");
    request->port = 3128;
    request->operation = xstrdup(operations[data[0] % 3]);
    request->user_name = xstrdup(manager);
    request->passwd = xstrdup(password.c_str());
    request->auth = xstrdup(token.c_str());
    int handle = proxy_socket(data + 1, size - 1);
    int status = -1;
    std::string out = rendered(handle, request, &status);
    close(handle);
    release_request(request);

    // Nothing received is an error page, and so are a body short of its own
    // Content-Length and a status without a document; anything else is
    // converted.
    bool no_document = out.compare(0, 25, "Status: 502 Bad Gateway\r\n") == 0 && !sandboxed(out);
    if (size == 1)
        FUZZ_CHECK(status == 1);
    if (status != 0)
        FUZZ_CHECK(status == 1 && (out.find("closed the connection without sending a reply") != std::string::npos ||
                                   out.find(" ended after ") != std::string::npos || no_document));
    else
        FUZZ_CHECK(size > 1 && !no_document);
    FUZZ_CHECK(!contains_secret(out, password));
    FUZZ_CHECK(!contains_secret(out, credentials));
    FUZZ_CHECK(whole_cgi_response(out));
    // Script can run only from the page, not from a header line; the
    // page's own is the table sorter, once.
    size_t body = out.find("\r\n\r\n");
    std::string own = "<script>" + std::string(sort_script) + "</script>";
    std::string page = body == std::string::npos ? "" : out.substr(body);
    size_t at = page.find(own);
    if (at != std::string::npos)
        page.erase(at, own.size());
    FUZZ_CHECK(sandboxed(out) || body == std::string::npos || lower(page).find("<script") == std::string::npos);
    return 0;
}

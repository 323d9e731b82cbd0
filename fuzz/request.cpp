// The request text through parsing, token reading and making, the request
// to the proxy and the links of a page:
//   - the request to the proxy is whole CRLF lines: the request line, the
//     headers statwell writes and the blank line, nothing smuggled in; it
//     is refused only for a host or operation that cannot stand in the
//     request line, or for values too long for its buffers;
//   - every link that fits parses back to the request's host, port, manager
//     name and the operation it names, and its fresh token opens to the
//     manager name and password it was made from, whatever bytes they
//     hold, and to nothing on another port.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/base64.h"
#include "common/memory.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/statwell_support.h"
#include "statwell/pages/make_link.h"
#include "statwell/request/parse_request.h"
#include "statwell/proxy/query_proxy.h"
#include "statwell/statwell.h"

namespace {

bool fits_request_line(const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        if (*p <= ' ' || *p == 0x7F)
            return false;
    return true;
}

void check_proxy_request(const PageRequest *request)
{
    char bytes[2048];
    int made = format_proxy_request(request, bytes, sizeof bytes);
    std::string credentials = text_or_empty(request->user_name) + ":" + text_or_empty(request->passwd);
    bool plain = fits_request_line(request->host) && fits_request_line(request->operation);
    if (!made) {
        FUZZ_CHECK(bytes[0] == '\0');
        FUZZ_CHECK(!plain || strlen(request->host) + strlen(request->operation) > 600 ||
                   (request->passwd && credentials.size() > 300));
        return;
    }
    FUZZ_CHECK(plain);
    std::string head = bytes;
    // A host with a colon (a bare IPv6 literal) stands in brackets.
    std::string host = request->host;
    if (host[0] != '[' && host.find(':') != std::string::npos)
        host = "[" + host + "]";
    std::string line_one = "GET cache_object://" + host + "/" + request->operation + " HTTP/1.0";
    size_t at = 0;
    int authorisations = 0;
    bool first = true;
    for (;;) {
        size_t end = head.find("\r\n", at);
        FUZZ_CHECK(end != std::string::npos);
        std::string line = head.substr(at, end - at);
        FUZZ_CHECK(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos);
        at = end + 2;
        if (first) {
            FUZZ_CHECK(line == line_one);
            first = false;
        } else if (line.empty()) {
            FUZZ_CHECK(at == head.size());
            break;
        } else if (line == "Accept: */*") {
        } else {
            const char *names[] = {"Authorization: Basic ", "Proxy-Authorization: Basic "};
            bool known = false;
            for (const char *name : names) {
                if (line.compare(0, strlen(name), name) == 0) {
                    std::string encoded = line.substr(strlen(name));
                    std::string decoded(encoded.size(), '\0');
                    size_t count = 0;
                    FUZZ_CHECK(base64_decode(encoded.c_str(), reinterpret_cast<unsigned char *>(&decoded[0]),
                                             decoded.size(), &count));
                    FUZZ_CHECK(decoded.substr(0, count) == credentials);
                    known = true;
                }
            }
            FUZZ_CHECK(known);
            authorisations++;
        }
    }
    FUZZ_CHECK(authorisations == (request->passwd ? 2 : 0));
}

// The length of a token's inner text for the request, as the token's
// header gives it: host, port, time, session (32 hex digits), manager name
// and password joined by '|', each '%' and '|' of the texts written as
// three characters.
size_t token_text_length(const PageRequest *request)
{
    size_t length = 5 + 32 + std::to_string(request->port).size() + std::to_string(start_time).size();
    for (const char *text : {request->host, request->user_name, request->passwd})
        for (const char *p = text ? text : ""; *p != '\0'; p++)
            length += *p == '%' || *p == '|' ? 3 : 1;
    return length;
}

// Parses a text the way a new run would.
PageRequest *parse_again(const std::string &text)
{
    int key_missing = 1;
    PageRequest *request = parse_request(text.c_str(), &key_missing);
    FUZZ_CHECK(request != nullptr && key_missing == 0);
    return request;
}

void check_link(const PageRequest *request, const char *operation)
{
    char made[link_size];
    int whole = make_link(made, sizeof made, request, operation);
    std::string link = made;
    std::string start = std::string(cgi_path) + "?";
    FUZZ_CHECK(link.compare(0, start.size(), start) == 0);
    if (!whole)
        return;
    PageRequest *back = parse_again(link.substr(start.size()));
    FUZZ_CHECK(strcmp(back->host, request->host) == 0);
    FUZZ_CHECK(back->port == request->port);
    FUZZ_CHECK(strcmp(back->operation, operation) == 0);
    FUZZ_CHECK(text_or_empty(back->user_name) == text_or_empty(request->user_name));
    // The password travels only in the token.
    FUZZ_CHECK(text_or_empty(back->passwd) == (request->auth ? text_or_empty(request->passwd) : ""));
    FUZZ_CHECK((back->auth != nullptr) == (request->auth != nullptr));
    release_request(back);

    if (request->auth) {
        std::string elsewhere = link.substr(start.size());
        size_t port_at = elsewhere.find("&port=");
        size_t port_end = elsewhere.find('&', port_at + 1);
        int other = request->port == default_proxy_port ? default_proxy_port + 1 : default_proxy_port;
        elsewhere.replace(port_at, port_end - port_at, "&port=" + std::to_string(other));
        PageRequest *moved = parse_again(elsewhere);
        FUZZ_CHECK(moved->passwd == nullptr && moved->auth == nullptr);
        release_request(moved);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    use_fuzz_key();
    start_time = 1700000000;
    cgi_path = "/cgi-bin/statwell";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    int key_missing = 1;
    PageRequest *request = parse_request(text.c_str(), &key_missing);
    FUZZ_CHECK(key_missing == 0);
    if (request == nullptr) {
        FUZZ_CHECK(text.c_str()[0] == '\0');
        return 0;
    }
    FUZZ_CHECK(request->host != nullptr && request->port != 0 && request->operation != nullptr);
    // A fresh token is made whenever a password is known and its text fits
    // 1023 characters, and only then.
    bool password = request->passwd != nullptr && request->passwd[0] != '\0';
    FUZZ_CHECK((request->auth != nullptr) == (password && token_text_length(request) <= 1023));
    check_proxy_request(request);
    check_link(request, request->operation);
    check_link(request, "menu");
    release_request(request);
    return 0;
}

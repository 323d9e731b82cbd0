// sample_proxy: a stand-in for the caching proxy's management port, for
// tests, the demo and the benchmark. It listens on 127.0.0.1 (or the
// numeric address of --address, such as ::1 for IPv6), takes one
// "GET cache_object://HOST/OPERATION HTTP/1.0" request per connection and
// answers it from a folder of sample reports:
//   - the empty operation and "menu" give menu.txt;
//   - an operation listed in the menu gives OPERATION.txt, unless the menu
//     marks it "disabled" (403); "protected" ones need Basic credentials
//     (Authorization or Proxy-Authorization) for the manager given on the
//     command line, else 401 with a challenge;
//   - "big" is generated on the fly: a table-heavy report of --big-bytes
//     bytes, streamed in small chunks;
//   - anything else is 404.
// Connections are served at once, each on a thread of its own, up to
// max_connections of them; SIGTERM or SIGINT end the server at once, in the
// middle of answers too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "common/base64.h"
#include "common/http_date.h"
#include "common/text.h"
#include "report_generator.h"

#ifndef SAMPLE_REPORTS_DIR
#define SAMPLE_REPORTS_DIR "samples/reports"
#endif

namespace {

const size_t request_limit = 8192;    // request line and headers together
const int request_timeout_ms = 5000;  // for the whole request head
const int send_timeout_s = 30;        // a reader that stops reading is dropped
const int max_connections = 256;      // served at once; more wait in the backlog
const int listen_backlog = 128;

struct Settings {
    int port = 3128;
    std::string address = "127.0.0.1";
    std::string reports = SAMPLE_REPORTS_DIR;
    std::string manager;
    std::string password;
    bool have_credentials = false;
    unsigned long long big_bytes = 1000000;
};

Settings settings;
volatile sig_atomic_t stop_caught = 0;
sigset_t run_mask;  // the listener's signal mask while it waits: stop signals let through

// Connections being served, and the listener's wait for a free place.
std::mutex connections_lock;
std::condition_variable connection_ended;
int open_connections = 0;

// format_http_date writes one static buffer: one caller at a time.
std::mutex date_lock;

// True once SIGTERM or SIGINT arrived. Both stay blocked in every thread;
// only the listener lets them through, while it waits in ppoll, so a stop
// request is either pending (seen here) or was caught by the listener.
bool stop_requested()
{
    if (stop_caught)
        return true;
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) || sigismember(&pending, SIGINT);
}

void on_stop_signal(int)
{
    stop_caught = 1;
}

// Waits until fd is ready for events or timeout_ms pass; the listener lets
// the stop signals through while it waits. Returns 1 when ready, 0 on
// time-out, -1 once a stop was requested.
int wait_for(int fd, short events, int timeout_ms, bool listener = false)
{
    for (;;) {
        if (stop_requested())
            return -1;
        struct pollfd entry = {fd, events, 0};
        struct timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        int ready = ppoll(&entry, 1, timeout_ms < 0 ? nullptr : &timeout, listener ? &run_mask : nullptr);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 ? 1 : 0;
    }
}

// Sends all bytes. Returns 0, or -1 when the peer went away, stopped reading for
// send_timeout_s, or a stop was requested.
int send_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        if (wait_for(fd, POLLOUT, send_timeout_s * 1000) != 1)
            return -1;
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (sent <= 0)
            return -1;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return 0;
}

int send_text(int fd, const std::string &text)
{
    return send_all(fd, text.data(), text.size());
}

std::string reply_head(int status, const char *reason, const std::string &extra)
{
    std::string head = "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\n";
    head += "Server: sample_proxy\r\n";
    {
        std::lock_guard<std::mutex> hold(date_lock);
        head += std::string("Date: ") + format_http_date(time(nullptr)) + "\r\n";
    }
    head += "Content-Type: text/plain\r\n";
    head += extra;
    head += "\r\n";
    return head;
}

void send_reply(int fd, int status, const char *reason, const std::string &extra, const std::string &body)
{
    send_text(fd, reply_head(status, reason, extra) + body);
}

// Reads the request head (up to the empty line) within the size bound and
// the time-out. Returns 0, or -1 when the peer sent too much, too little or
// took too long.
int read_request_head(int fd, std::string &head)
{
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += request_timeout_ms / 1000;
    char chunk[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        if (head.size() >= request_limit)
            return -1;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left_ms = (deadline.tv_sec - now.tv_sec) * 1000 + (deadline.tv_nsec - now.tv_nsec) / 1000000;
        if (left_ms <= 0)
            return -1;
        if (wait_for(fd, POLLIN, static_cast<int>(left_ms)) != 1)
            return -1;
        size_t room = request_limit - head.size();
        ssize_t got = recv(fd, chunk, room < sizeof chunk ? room : sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        head.append(chunk, static_cast<size_t>(got));
    }
    return 0;
}

std::string trim(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

// Whether any Authorization or Proxy-Authorization line of the head holds
// Basic credentials of the configured manager.
bool credentials_match(const std::string &head)
{
    if (!settings.have_credentials)
        return false;
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        std::string value;
        if (starts_with_ignoring_case(line.c_str(), "Authorization:"))
            value = trim(line.substr(14));
        else if (starts_with_ignoring_case(line.c_str(), "Proxy-Authorization:"))
            value = trim(line.substr(20));
        else
            continue;
        if (!starts_with_ignoring_case(value.c_str(), "Basic "))
            continue;
        // Strict standard Base64 (common/base64.h): anything else matches nothing.
        std::string encoded = trim(value.substr(6));
        std::string decoded(encoded.size(), '\0');
        size_t count = 0;
        if (base64_decode(encoded.c_str(), reinterpret_cast<unsigned char *>(&decoded[0]), decoded.size(), &count) &&
            decoded.substr(0, count) == settings.manager + ":" + settings.password)
            return true;
    }
    return false;
}

// The flag word of every operation the menu lists (" name\tlabel\tflag").
std::map<std::string, std::string> read_menu_flags()
{
    std::map<std::string, std::string> flags;
    std::ifstream menu(settings.reports + "/menu.txt");
    std::string line;
    while (std::getline(menu, line)) {
        if (line.empty() || line[0] != ' ')
            continue;
        std::istringstream fields(line);
        std::string name, label, flag;
        std::getline(fields, name, '\t');
        std::getline(fields, label, '\t');
        std::getline(fields, flag, '\t');
        flags[trim(name)] = trim(flag);
    }
    return flags;
}

// Sends the file as a whole reply. Returns 0, or -1 when it cannot be
// opened (a send that fails midway just ends the reply).
int send_file(int fd, const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return -1;
    if (send_text(fd, reply_head(200, "OK", "")) != 0)
        return 0;
    char chunk[8192];
    while (file) {
        file.read(chunk, sizeof chunk);
        if (file.gcount() > 0 && send_all(fd, chunk, static_cast<size_t>(file.gcount())) != 0)
            break;
    }
    return 0;
}

void send_big_report(int fd)
{
    if (send_text(fd, reply_head(200, "OK", "")) != 0)
        return;
    ReportGenerator generator;
    report_generator_start(&generator, settings.big_bytes);
    char chunk[65536];
    size_t filled;
    while ((filled = report_generator_fill(&generator, chunk, sizeof chunk)) > 0)
        if (send_all(fd, chunk, filled) != 0)
            return;
}

void serve_connection(int fd)
{
    std::string head;
    if (read_request_head(fd, head) != 0) {
        send_reply(fd, 400, "Bad Request", "", "The request was too long, incomplete or too slow.\n");
        return;
    }
    std::string request_line = head.substr(0, head.find('\n'));
    if (!request_line.empty() && request_line.back() == '\r')
        request_line.pop_back();

    // "GET cache_object://HOST/OPERATION HTTP/1.0"
    const std::string scheme = "cache_object://";
    size_t space = request_line.find(' ');
    size_t last_space = request_line.rfind(' ');
    if (request_line.compare(0, 4, "GET ") != 0 || last_space <= space ||
        !starts_with_ignoring_case(request_line.c_str() + space + 1, scheme.c_str())) {
        send_reply(fd, 400, "Bad Request", "", "Only GET cache_object://HOST/OPERATION is understood.\n");
        return;
    }
    std::string url = request_line.substr(space + 1 + scheme.size(), last_space - space - 1 - scheme.size());
    size_t slash = url.find('/');
    std::string operation = slash == std::string::npos ? "" : url.substr(slash + 1);

    if (operation.empty())
        operation = "menu";
    std::map<std::string, std::string> flags = read_menu_flags();
    auto found = flags.find(operation);
    if (operation != "menu" && found == flags.end()) {
        send_reply(fd, 404, "Not Found", "", "This operation is unknown to the cache.\n");
        return;
    }
    std::string flag = found == flags.end() ? "" : found->second;
    if (flag == "disabled") {
        send_reply(fd, 403, "Forbidden", "", "This operation is disabled.\n");
        return;
    }
    if (flag == "protected" && !credentials_match(head)) {
        send_reply(fd, 401, "Unauthorized", "WWW-Authenticate: Basic realm=\"sample_proxy cache manager\"\r\n",
                   "This operation needs the cache manager's name and password.\n");
        return;
    }
    if (operation == "big") {
        send_big_report(fd);
        return;
    }
    if (send_file(fd, settings.reports + "/" + operation + ".txt") != 0)
        send_reply(fd, 404, "Not Found", "", "This operation has no report in the sample folder.\n");
}

// Ends the reply and reads what the peer still sends, briefly, before the
// close: closing with unread input would reset the connection and could
// destroy the reply on its way.
void close_gently(int fd)
{
    shutdown(fd, SHUT_WR);
    char sink[4096];
    for (int rounds = 0; rounds < 16 && wait_for(fd, POLLIN, 200) == 1; ++rounds)
        if (recv(fd, sink, sizeof sink, 0) <= 0)
            break;
    close(fd);
}

// Gives back the place of a connection that has ended.
void release_place()
{
    std::lock_guard<std::mutex> hold(connections_lock);
    --open_connections;
    connection_ended.notify_one();
}

// Serves one connection on a thread of its own, then frees its place.
void serve_on_thread(int fd)
{
    serve_connection(fd);
    close_gently(fd);
    release_place();
}

// Waits until fewer than max_connections are being served. Returns 0, or
// -1 once a stop was requested.
int wait_for_free_place()
{
    std::unique_lock<std::mutex> hold(connections_lock);
    while (open_connections >= max_connections) {
        if (stop_requested())
            return -1;
        connection_ended.wait_for(hold, std::chrono::milliseconds(100));
    }
    ++open_connections;
    return 0;
}

// Reads an option's number: digits only, up to max (common/text.h).
bool read_number(const char *text, unsigned long long max, unsigned long long &value)
{
    const char *end = read_whole_number(text, max, &value);
    return end != nullptr && *end == '\0';
}

const char usage_text[] =
    "usage: sample_proxy [--address IPV4-OR-IPV6] [--port N] [--reports DIR] [--manager NAME --password PASS]\n"
    "                    [--big-bytes N]\n"
    "       sample_proxy --help\n"
    "A stand-in for a caching proxy's management port: listens on 127.0.0.1 (or\n"
    "--address), prints the port it took on standard output, and answers\n"
    "cache_object requests from a folder of sample reports until SIGTERM or SIGINT.\n"
    "  --address A     the numeric IPv4 or IPv6 address to listen on (127.0.0.1)\n"
    "  --port N        the port to listen on (3128); 0 takes a free one\n"
    "  --reports DIR   the folder of menu.txt and OPERATION.txt files\n"
    "  --manager NAME  the manager whose credentials the protected reports need\n"
    "  --password PASS that manager's password\n"
    "  --big-bytes N   the size in bytes of the generated report \"big\" (1000000)\n";

int usage()
{
    fputs(usage_text, stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            fputs(usage_text, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return usage();
        const char *value = argv[++i];
        unsigned long long number;
        if (option == "--port" && read_number(value, 65535, number))
            settings.port = static_cast<int>(number);
        else if (option == "--address")
            settings.address = value;
        else if (option == "--reports")
            settings.reports = value;
        else if (option == "--manager")
            settings.manager = value;
        else if (option == "--password")
            settings.password = value;
        else if (option == "--big-bytes" && read_number(value, 1ULL << 40, number))
            settings.big_bytes = number;
        else
            return usage();
    }
    settings.have_credentials = !settings.manager.empty() || !settings.password.empty();

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_signals, &run_mask);
    sigdelset(&run_mask, SIGTERM);
    sigdelset(&run_mask, SIGINT);
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // The listening address: a numeric IPv4 or IPv6 address, never a name.
    struct sockaddr_storage address = {};
    socklen_t length = 0;
    auto *ipv4 = reinterpret_cast<sockaddr_in *>(&address);
    auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&address);
    if (inet_pton(AF_INET, settings.address.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(static_cast<uint16_t>(settings.port));
        length = sizeof *ipv4;
    } else if (inet_pton(AF_INET6, settings.address.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(static_cast<uint16_t>(settings.port));
        length = sizeof *ipv6;
    } else {
        return usage();
    }
    int listener = socket(address.ss_family, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) < 0 ||
        listen(listener, listen_backlog) < 0) {
        fprintf(stderr, "sample_proxy: cannot listen on %s port %d: %s\n", settings.address.c_str(), settings.port,
                strerror(errno));
        return 1;
    }
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    printf("%d\n", ntohs(address.ss_family == AF_INET6 ? ipv6->sin6_port : ipv4->sin_port));
    fflush(stdout);

    while (wait_for_free_place() == 0) {
        bool ready = wait_for(listener, POLLIN, -1, true) == 1;
        int connection = ready ? accept(listener, nullptr, nullptr) : -1;
        if (connection < 0) {
            release_place();
            if (!ready)
                break;
            continue;
        }
        std::thread(serve_on_thread, connection).detach();
    }
    // Threads may still be serving: the process ends without running the
    // destructors of what they use.
    close(listener);
    fflush(stdout);
    _exit(0);
}

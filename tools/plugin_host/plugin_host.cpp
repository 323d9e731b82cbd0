// plugin_host: loads a plug-in library the way the proxy does, calls its Init
// with a configuration text and answers one request per line of standard
// input, checking the calling contract on every call. For administrators who
// want to try a plug-in and its configuration, and for our tests.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/binary_stream.h"
#include "common/percent.h"
#include "common/sockets.h"
#include "common/text.h"
#include "plugins/plugin_api.h"
#include "tools/plugin_host/call_check.h"
#include "tools/plugin_loader/plugin_loader.h"

namespace {

#ifndef PLUGIN_HOST_VERSION
#define PLUGIN_HOST_VERSION "unknown"
#endif

const char usage_text[] =
    "usage: plugin_host [--raw] [--threads N] [--reentrant] PLUGIN CONFIG\n"
    "       plugin_host --help | --version\n"
    "Loads the plug-in library PLUGIN, calls its Init with CONFIG and sends it one\n"
    "request per line of standard input: the query for a name lookup plug-in (one\n"
    "exporting DNSLookup), else \"USER PASSWORD\" for an authenticator, split at the\n"
    "first blank, each percent-decoded (%20 is a blank inside a field).\n"
    "Each reply is printed on standard output in input order, with a line end\n"
    "added where the reply has none.\n"
    "  --raw        print the reply bytes exactly as received, adding nothing\n"
    "  --threads N  send the requests from N threads at once (1 to 1024); the\n"
    "               replies follow in input order once all are answered. Above 1\n"
    "               only for a reentrant plug-in: acctgate and dirbind, or one\n"
    "               marked with --reentrant\n"
    "  --reentrant  the plug-in may be entered from several threads at once\n"
    "Exit status: 0 when every call kept the contract; 1 for a bad command line, a\n"
    "library that cannot be loaded or lacks its exports, or replies that cannot be\n"
    "written; 2 when the plug-in broke the contract (the reply callback must come\n"
    "exactly once, before the export returns, with the cookie it was given, and\n"
    "every export must return 0). Each breach is reported on standard error with\n"
    "its input line number.\n";

const int max_threads = 1024;

struct HostOptions {
    bool raw = false;
    int threads = 0;  // 0: one request at a time, each answered as it is read
    bool reentrant = false;
    const char *plugin = nullptr;
    const char *configuration = nullptr;
};

int usage_error(const char *message)
{
    fprintf(stderr, "plugin_host: %s\n%s", message, usage_text);
    return 1;
}

// Reads a thread count: decimal digits only, 1 to max_threads. Returns 0
// when the text is anything else.
int read_thread_count(const char *text)
{
    unsigned long long count = 0;
    const char *end = read_whole_number(text, max_threads, &count);
    return end != nullptr && *end == '\0' ? static_cast<int>(count) : 0;
}

// Whether the library at path is one of ours that may be entered from
// several threads at once (acctgate, dirbind): its file name without the
// folder and a ".so" or ".dll" ending, letters compared case-blind for
// Windows' file names. passfold and namewell change process-wide state in
// a request, so they are not.
bool is_reentrant_plugin(const char *path)
{
    const char *name = path;
    for (const char *c = path; *c != '\0'; c++)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    std::string base;
    for (const char *c = name; *c != '\0'; c++)
        base += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    for (const char *ending : {".so", ".dll"}) {
        size_t length = strlen(ending);
        if (base.size() > length && base.compare(base.size() - length, length, ending) == 0) {
            base.resize(base.size() - length);
            break;
        }
    }
    return base == "acctgate" || base == "dirbind";
}

// Fills options from the command line. Returns -1 to go on, otherwise the
// exit status (0 after --help or --version, 1 after a usage error).
int read_options(int argc, char **argv, HostOptions *options)
{
    int position = 1;
    for (; position < argc && strncmp(argv[position], "--", 2) == 0; position++) {
        const char *option = argv[position];
        if (strcmp(option, "--") == 0) {
            position++;
            break;
        } else if (strcmp(option, "--help") == 0) {
            fputs(usage_text, stdout);
            return 0;
        } else if (strcmp(option, "--version") == 0) {
            fputs("plugin_host " PLUGIN_HOST_VERSION "\n", stdout);
            return 0;
        } else if (strcmp(option, "--raw") == 0) {
            options->raw = true;
        } else if (strcmp(option, "--reentrant") == 0) {
            options->reentrant = true;
        } else if (strcmp(option, "--threads") == 0) {
            if (position + 1 >= argc)
                return usage_error("--threads needs a number");
            options->threads = read_thread_count(argv[++position]);
            if (options->threads == 0)
                return usage_error("--threads takes a whole number from 1 to 1024");
        } else {
            return usage_error((std::string("unknown option ") + option).c_str());
        }
    }
    if (argc - position != 2)
        return usage_error("expected the plug-in library and its configuration text");
    options->plugin = argv[position];
    options->configuration = argv[position + 1];
    if (options->threads > 1 && !options->reentrant && !is_reentrant_plugin(options->plugin)) {
        fprintf(stderr,
                "plugin_host: %s is not marked reentrant: a host never enters it from two threads at once, "
                "so --threads above 1 is refused (--reentrant marks a plug-in that may be)\n",
                options->plugin);
        return 1;
    }
    return -1;
}

// Loads the library and finds Init and the request export: DNSLookup when
// the library has it, else Authenticate. Returns 0, or -1 after telling why
// on standard error.
int load_plugin(const char *path, LoadedPlugin *plugin)
{
    char error[512];
    if (plugin_load(path, plugin, error, sizeof error) != 0) {
        fprintf(stderr, "plugin_host: cannot load %s: %s\n", path, error);
        return -1;
    }
    if (plugin->lookup != nullptr)
        plugin->authenticate = nullptr;
    const char *missing = nullptr;
    if (plugin->init == nullptr)
        missing = "does not export Init";
    else if (plugin->lookup == nullptr && plugin->authenticate == nullptr)
        missing = "exports neither DNSLookup nor Authenticate";
    if (missing != nullptr) {
        fprintf(stderr, "plugin_host: %s %s\n", path, missing);
        plugin_unload(plugin);
        return -1;
    }
    return 0;
}

// Reads one line of standard input without its "\n" and a "\r" before it.
// Returns false at the end of the input.
bool read_request_line(std::string *line)
{
    if (!std::getline(std::cin, *line))
        return false;
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

// Whether a request line holds a NUL byte. The plug-ins take their texts
// up to the first NUL, so such a line would be answered for a shorter text
// than the one given ("alice\0mallory" as "alice"); the proxy never sends
// one, so the line is refused instead, with a note on standard error.
bool refuse_line(const std::string &line, size_t number)
{
    if (line.find('\0') == std::string::npos)
        return false;
    fprintf(stderr,
            "plugin_host: line %zu: refused without calling the plug-in: the line holds a NUL byte, which would "
            "cut the request short\n",
            number);
    return true;
}

// The reply a refused line gets: a refusal in the plug-in's own words.
const char *refusal_reply(const LoadedPlugin &plugin)
{
    return plugin.lookup != nullptr ? "$fail The query holds a NUL byte.\n" : plugin_reply_err;
}

// Sends one request line to the plug-in under the contract check.
void answer_request(const LoadedPlugin &plugin, const std::string &line, size_t index)
{
    void *cookie = call_check_cookie(index);
    int status;
    if (plugin.lookup != nullptr) {
        call_check_begin(index);
        status = plugin.lookup(line.c_str(), cookie, call_check_receive_reply);
    } else {
        size_t blank = line.find(' ');
        std::string user = line.substr(0, blank);
        std::string password = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        percent_decode(&user[0], 0);
        percent_decode(&password[0], 0);
        call_check_begin(index);
        status = plugin.authenticate(user.c_str(), password.c_str(), cookie, call_check_receive_reply);
    }
    call_check_end(index, status);
}

// Prints the reply of one call: the bytes as received, and with raw unset a
// line end where the reply has none (an empty line for a call that got no
// reply, so output lines stay in step with input lines).
void print_reply(size_t index, bool raw)
{
    bool replied;
    std::string reply = call_check_take_reply(index, &replied);
    fwrite(reply.data(), 1, reply.size(), stdout);
    if (!raw && (reply.empty() || reply.back() != '\n'))
        fputc('\n', stdout);
}

// Answers each line as it is read, so the tool can be used interactively.
void serve_in_turn(const LoadedPlugin &plugin, bool raw)
{
    std::string line;
    for (size_t number = 1; read_request_line(&line); number++) {
        size_t index = call_check_add(number);
        if (refuse_line(line, number))
            call_check_answer_instead(index, refusal_reply(plugin));
        else
            answer_request(plugin, line, index);
        print_reply(index, raw);
        fflush(stdout);
        call_check_report(stderr);
    }
}

// Reads every line, sends them from `threads` threads that take the next
// request from a shared counter, then prints the replies in input order.
void serve_concurrently(const LoadedPlugin &plugin, bool raw, int threads)
{
    std::vector<std::string> lines;
    std::string line;
    while (read_request_line(&line))
        lines.push_back(line);
    std::vector<size_t> indexes;
    std::vector<char> refused;
    for (size_t i = 0; i < lines.size(); i++) {
        indexes.push_back(call_check_add(i + 1));
        refused.push_back(refuse_line(lines[i], i + 1));
        if (refused.back())
            call_check_answer_instead(indexes.back(), refusal_reply(plugin));
    }

    std::atomic<size_t> next{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; t++)
        senders.emplace_back([&]() {
            for (size_t i = next++; i < lines.size(); i = next++)
                if (!refused[i])
                    answer_request(plugin, lines[i], indexes[i]);
        });
    for (std::thread &sender : senders)
        sender.join();

    for (size_t index : indexes)
        print_reply(index, raw);
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Binary before anything is printed, the usage text included.
    stream_set_binary(stdin);
    stream_set_binary(stdout);
    HostOptions options;
    int status = read_options(argc, argv, &options);
    if (status >= 0)
        return status;

    std::ios::sync_with_stdio(false);
    LoadedPlugin plugin{};
    if (load_plugin(options.plugin, &plugin) != 0)
        return 1;
    call_check_set_export(plugin.lookup != nullptr ? "DNSLookup" : "Authenticate");

    // The proxy has the sockets layer started before it calls a plug-in.
    int major, minor;
    if (sockets_layer_start(&major, &minor) != 0) {
        fprintf(stderr, "plugin_host: cannot start the sockets layer\n");
        plugin_unload(&plugin);
        return 1;
    }

    int init_status = plugin.init(options.configuration);
    if (init_status != 0)
        call_check_note(0, "Init returned " + std::to_string(init_status) + ", expected 0");
    call_check_report(stderr);

    if (options.threads > 0)
        serve_concurrently(plugin, options.raw, options.threads);
    else
        serve_in_turn(plugin, options.raw);
    call_check_report(stderr);

    plugin_unload(&plugin);
    sockets_layer_stop();
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "plugin_host: cannot write the replies: %s\n", strerror(errno));
        return 1;
    }
    return call_check_breach_count() > 0 ? 2 : 0;
}

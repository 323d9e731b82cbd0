// The CGI entry of statwell: records the run values, starts the sockets
// layer, reads and parses the request, writes one page and ends with the
// page's exit status. From a terminal it answers --help, --version and
// --make-key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/binary_stream.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/error_log.h"
#include "statwell/make_key.h"
#include "statwell/pages.h"
#include "statwell/parse_request.h"
#include "statwell/request_text.h"
#include "statwell/sockets_count.h"
#include "statwell/statwell.h"
#include "statwell/token_seal.h"

namespace {

// The program's path from the character after its last '\\' or '/' on.
const char *base_name(const char *path)
{
    if (path == nullptr)
        return "";
    const char *name = path;
    for (const char *p = path; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// The run's request; it lives until the process ends.
PageRequest *run_request = nullptr;

// Standard output's buffer: it carries only the CGI header block, which
// thus leaves in one write ahead of the page (page_output.h).
char output_buffer[16384];

#ifndef STATWELL_DEFAULT_KEY_FILE
#define STATWELL_DEFAULT_KEY_FILE "/etc/statwell/token.key"
#endif
#ifndef STATWELL_MANUAL
#define STATWELL_MANUAL "statwell(8)"
#endif

// The usage lines, then the rest of what --help prints.
const char usage_lines[] = "usage: statwell [--help | --version]\n"
                           "       statwell --make-key [--owner USER] [--replace] [PATH]\n";

const char usage_text[] = "statwell is a CGI program: a web server runs it once per request, with the\n"
                          "CGI environment (GATEWAY_INTERFACE, REQUEST_METHOD, QUERY_STRING, ...), and it\n"
                          "writes a page onto a caching proxy's management reports. Run as a CGI it\n"
                          "ignores its arguments; the options work only without GATEWAY_INTERFACE.\n"
                          "  --help      print this text\n"
                          "  --version   print the version\n"
                          "  --make-key  make the token key PATH (default " STATWELL_DEFAULT_KEY_FILE "):\n"
                          "              32 random bytes readable by USER only (default: the running\n"
                          "              account); never overwrites, but --replace puts a new key in\n"
                          "              place of the old one, which ends every session\n"
                          "Settings, from the web server's environment:\n"
                          "  STATWELL_KEY_FILE         the token key (default " STATWELL_DEFAULT_KEY_FILE ")\n"
                          "  STATWELL_PROXIES          host:port pairs it may contact, * for any (default:\n"
                          "                            localhost:3128 127.0.0.1:3128 [::1]:3128)\n"
                          "  STATWELL_CONNECT_TIMEOUT  seconds to connect to the proxy (default 10)\n"
                          "  STATWELL_IDLE_TIMEOUT     seconds the proxy may send nothing (default 60)\n"
                          "  STATWELL_REPLY_TIMEOUT    seconds from connecting to the reply's end (default 300)\n"
                          "  STATWELL_SPOOL_LIMIT      bytes of a reply kept, K, M or G after it (default 1G)\n"
                          "  TMPDIR                    the folder of the reply's spool file\n"
                          "  REQUEST_METHOD, CONTENT_LENGTH, QUERY_STRING, SCRIPT_NAME  the request\n"
                          "See " STATWELL_MANUAL ".\n";

// Answers --help, --version and --make-key when run from a terminal (no
// CGI environment: a web server may hand a query's words over as
// arguments, and a CGI run ignores them). Any other argument, or one more
// after --help or --version, gives the usage lines on standard error and
// the status 2. Returns the exit status, or -1 to go on as a CGI.
int command_line(int argc, char **argv)
{
    if (getenv("GATEWAY_INTERFACE") != nullptr || argc < 2)
        return -1;
    if (strcmp(argv[1], "--make-key") == 0)
        return make_key_command(argc, argv);
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(usage_lines, stdout);
        fputs(usage_text, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("statwell %s\n", version_string);
        return 0;
    }
    const char *unknown = argv[1];
    if (strcmp(unknown, "--help") == 0 || strcmp(unknown, "--version") == 0)
        unknown = argv[2];
    fprintf(stderr, "statwell: unknown argument: %s\n", unknown);
    fputs(usage_lines, stderr);
    return 2;
}

// Whether the CGI request's method is one that statwell answers: GET,
// HEAD or POST, in any case; a run without REQUEST_METHOD is a GET.
int method_answered(const char *method)
{
    return method == nullptr || equal_ignoring_case(method, "GET") || equal_ignoring_case(method, "HEAD") ||
           equal_ignoring_case(method, "POST");
}

}  // namespace

int main(int argc, char **argv)
{
    int answered = command_line(argc, argv);
    if (answered >= 0)
        return answered;

    // The request body and the proxy's reply pass through byte for byte,
    // and the error log gets the same line ends on every platform.
    stream_set_binary(stdin);
    stream_set_binary(stdout);
    stream_set_binary(stderr);
    setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    start_time = static_cast<int>(time(nullptr));
    sockets_start_counted();
    program_name = xstrdup(base_name(argc > 0 ? argv[0] : nullptr));
    const char *script_name = getenv("SCRIPT_NAME");
    if (script_name)
        cgi_path = xstrdup(script_name);
    const char *remote_address = getenv("REMOTE_ADDR");
    if (remote_address)
        client_address = xstrdup(remote_address);

    int status;
    int too_long = 0;
    const char *method = getenv("REQUEST_METHOD");
    char *text = method_answered(method) ? read_request_text(stdin, &too_long) : nullptr;
    if (!method_answered(method)) {
        char message[256];
        snprintf(message, sizeof message, "The method %.64s is not allowed: statwell answers GET, HEAD and POST.\n",
                 method);
        report_error_page(nullptr, status_method_not_allowed, message, nullptr);
        status = 1;
    } else if (too_long) {
        char message[128];
        snprintf(message, sizeof message, "The request body is larger than %d bytes.\n", max_content_length);
        report_error_page(nullptr, status_content_too_large, message, nullptr);
        status = 1;
    } else {
        int token_key_missing = 0;
        run_request = parse_request(text, &token_key_missing);
        xrelease(text);
        if (token_key_missing) {
            char reason[1024];
            snprintf(reason, sizeof reason, "token key %s cannot be read: %s", token_key_path(), token_key_fault());
            report_error_page(run_request, status_internal_error, token_key_problem(), reason);
            status = 1;
        } else {
            status = serve_request(run_request);
        }
    }
    fflush(stdout);
    sockets_stop_counted();
    return status;
}

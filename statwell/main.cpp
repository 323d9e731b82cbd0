// The CGI entry of statwell: records the run values, starts the sockets
// layer, reads and parses the request, writes one page and ends with the
// page's exit status. From a terminal it answers --help, --version and
// --make-key.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/binary_stream.h"
#include "common/describe_errno.h"
#include "common/file_name_text.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/log/error_log.h"
#include "statwell/key/key_path.h"
#include "statwell/key/make_key.h"
#include "statwell/pages/page_output.h"
#include "statwell/pages/pages.h"
#include "statwell/request/auth_token.h"
#include "statwell/request/parse_request.h"
#include "statwell/request/request_text.h"
#include "statwell/proxy/run_limits.h"
#include "statwell/run_clock.h"
#include "statwell/proxy/sockets_count.h"
#include "statwell/pages/standard_output.h"
#include "statwell/statwell.h"
#include "statwell/request/token_seal.h"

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

#ifndef STATWELL_SPOOL_SETTING
#define STATWELL_SPOOL_SETTING "TMPDIR                    the folder of the spool file of a reply over 64 KiB"
#endif
#ifndef STATWELL_MANUAL
#define STATWELL_MANUAL "statwell(8)"
#endif

// The usage lines, then the rest of what --help prints: a format whose
// two %s are the default key path.
const char usage_lines[] = "usage: statwell [--help | --version]\n"
                           "       statwell --make-key [--owner USER] [--replace] [PATH]\n";

const char usage_text[] = "statwell is a CGI program: a web server runs it once per request, with the\n"
                          "CGI environment (GATEWAY_INTERFACE, REQUEST_METHOD, QUERY_STRING, ...), and it\n"
                          "writes a page onto a caching proxy's management reports. Run as a CGI it\n"
                          "ignores its arguments; the options work only without GATEWAY_INTERFACE.\n"
                          "  --help      print this text\n"
                          "  --version   print the version\n"
                          "  --make-key  make the token key PATH (default: STATWELL_KEY_FILE, else\n"
                          "              %s):\n"
                          "              32 random bytes readable by USER only (a name, a uid, or on\n"
                          "              Windows a SID; default: the running account), in a folder\n"
                          "              only root and USER may write; never overwrites, but --replace\n"
                          "              puts a new key in place of the old one, which ends every session\n"
                          "Settings, from the web server's environment:\n"
                          "  STATWELL_KEY_FILE         the token key (default %s)\n"
                          "  STATWELL_SESSION_FILE     sessions Log out ended (" STATWELL_DEFAULT_SESSION_FILE ")\n"
                          "  STATWELL_PROXIES          host:port pairs it may contact, * for any (default:\n"
                          "                            localhost:3128 127.0.0.1:3128 [::1]:3128)\n"
                          "  STATWELL_FLEET_OPERATION  the report the fleet page (view=fleet) asks each\n"
                          "                            proxy of STATWELL_PROXIES for (default info)\n"
                          "  STATWELL_CONNECT_TIMEOUT  seconds to connect to the proxy (default 10)\n"
                          "  STATWELL_IDLE_TIMEOUT     seconds the proxy may send nothing, and the request\n"
                          "                            body may take to come whole (default 60)\n"
                          "  STATWELL_REPLY_TIMEOUT    seconds from connecting to the reply's end, and the\n"
                          "                            web server may take none of the page (default 55)\n"
                          "  STATWELL_SPOOL_LIMIT      bytes of a reply kept, K, M or G after it (default 1G)\n"
                          "  " STATWELL_SPOOL_SETTING "\n"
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
        return make_key_command(argc, command_line_file_names(argc, argv));
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(usage_lines, stdout);
        printf(usage_text, default_key_path, default_key_path);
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

// Whether the page failed to reach the web server whole, by the error
// number of the write that failed (0: none); writes the log line that
// names it. A web server that went away (EPIPE) ends the run quietly, as
// it always did: nobody is there to read the rest.
int page_unwritten(int failure, const PageRequest *request)
{
    if (failure == 0 || failure == EPIPE)
        return 0;
    char line[256];
    if (failure == ETIMEDOUT) {
        snprintf(line, sizeof line,
                 "the page was not written whole: the web server took none of it for %d s (STATWELL_REPLY_TIMEOUT)",
                 run_limits.reply_timeout);
    } else {
        errno = failure;
        snprintf(line, sizeof line, "the page was not written whole: write: %s", describe_errno());
    }
    log_event(request, line);
    return 1;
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
    standard_output_start();
    start_time = static_cast<int>(time(nullptr));
    run_started_ms = run_clock_ms();
    sockets_start_counted();
    program_name = xstrdup(base_name(argc > 0 ? argv[0] : nullptr));
    const char *script_name = getenv("SCRIPT_NAME");
    if (script_name)
        cgi_path = xstrdup(script_name);
    const char *remote_address = getenv("REMOTE_ADDR");
    if (remote_address)
        client_address = xstrdup(remote_address);

    int status;
    // The settings are read once, here: the body's wait is the idle
    // time-out. One that cannot be read gives its error page once the proxy
    // is to be asked; until then the defaults stand for it.
    char problem[1024];
    (void)run_limits_settle(problem, sizeof problem);
    PageStatus refusal = status_ok;
    char message[256];
    const char *method = getenv("REQUEST_METHOD");
    char *text = method_answered(method)
                     ? read_request_text(stdin, run_limits.idle_timeout, &refusal, message, sizeof message)
                     : nullptr;
    if (!method_answered(method)) {
        snprintf(message, sizeof message, "The method %.64s is not allowed: statwell answers GET, HEAD and POST.\n",
                 method);
        report_error_page(nullptr, status_method_not_allowed, message, nullptr);
        status = 1;
    } else if (refusal != status_ok) {
        report_error_page(nullptr, refusal, message, nullptr);
        status = 1;
    } else {
        int tokens_unusable = 0;
        run_request = parse_request(text, &tokens_unusable);
        xrelease(text);
        if (tokens_unusable) {
            tokens_unusable_page(run_request);
            status = 1;
        } else {
            status = serve_request(run_request);
        }
    }
    if (page_unwritten(page_output_finish(), run_request))
        status = 1;
    sockets_stop_counted();
    return status;
}

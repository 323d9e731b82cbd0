// The CGI entry of statwell: records the run values, starts the sockets
// layer, reads and parses the request, writes one page and ends with the
// page's exit status.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/binary_stream.h"
#include "common/memory.h"
#include "statwell/pages.h"
#include "statwell/parse_request.h"
#include "statwell/request_text.h"
#include "statwell/sockets_count.h"
#include "statwell/statwell.h"
#include "statwell/token_seal.h"

// The program's path from the character after its last '\\' or '/' on.
static const char *base_name(const char *path)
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
static PageRequest *run_request = nullptr;

// Standard output's buffer: a large one, since a report page can run to
// hundreds of megabytes and the web server reads it through a pipe.
static char output_buffer[65536];

int main(int argc, char **argv)
{
    // The request body and the proxy's reply pass through byte for byte.
    stream_set_binary(stdin);
    stream_set_binary(stdout);
    setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    start_time = static_cast<int>(time(nullptr));
    sockets_start_counted();
    program_name = xstrdup(base_name(argc > 0 ? argv[0] : nullptr));
    const char *script_name = getenv("SCRIPT_NAME");
    if (script_name)
        cgi_path = xstrdup(script_name);

    int status;
    int too_long = 0;
    char *text = read_request_text(stdin, &too_long);
    if (too_long) {
        char message[128];
        snprintf(message, sizeof message, "The request body is larger than %d bytes.\n", max_content_length);
        print_error_page(message);
        status = 1;
    } else {
        int token_key_missing = 0;
        run_request = parse_request(text, &token_key_missing);
        xrelease(text);
        if (token_key_missing) {
            print_error_page(token_key_problem());
            status = 1;
        } else {
            status = serve_request(run_request);
        }
    }
    fflush(stdout);
    sockets_stop_counted();
    return status;
}

#include "statwell/log/error_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/http_date.h"
#include "common/text.h"
#include "statwell/reply/metrics_scrape.h"
#include "statwell/pages/pages.h"

namespace {

// Appends text to line with control bytes, and the bytes of also (when not
// null), as \xHH. A message's line feeds (feeds_as_blanks) become blanks
// instead, a last one dropped; a field of the request (host, name) has its
// line feeds written as \x0A like any other control byte.
// Returns 0 once the line is full.
int append_clean(char *line, size_t size, const char *text, const char *also, int feeds_as_blanks)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        char piece[5] = {static_cast<char>(*p), '\0'};
        if (*p == '\n' && feeds_as_blanks) {
            if (p[1] == '\0')
                break;
            piece[0] = ' ';
        } else if (*p < 0x20 || *p == 0x7F || (also != nullptr && strchr(also, *p) != nullptr)) {
            piece[0] = '\\';
            piece[1] = 'x';
            piece[2] = hex[*p >> 4];
            piece[3] = hex[*p & 0x0F];
            piece[4] = '\0';
        }
        if (!append_bounded(line, size, piece))
            return 0;
    }
    return 1;
}

// Starts a line: "statwell: TIME CLIENT ".
void start_line(char *line, size_t size)
{
    copy_bounded(line, "statwell: ", size);
    append_bounded(line, size, format_iso_time(time(nullptr)));
    append_bounded(line, size, " ");
    // An address has no blank; one that did would shift the fields.
    append_clean(line, size, client_address[0] != '\0' ? client_address : "-", " ", 0);
    append_bounded(line, size, " ");
}

// Appends "HOST:PORT" of the request, the defaults for what it lacks.
void append_proxy(char *line, size_t size, const PageRequest *request)
{
    char port[16];
    snprintf(port, sizeof port, "%d", port_or_default(request->port));
    append_clean(line, size, request->host ? request->host : default_proxy_host, nullptr, 0);
    append_bounded(line, size, ":");
    append_bounded(line, size, port);
}

// Writes the line with its line feed.
void write_line(const char *line)
{
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

}  // namespace

void log_event(const PageRequest *request, const char *what)
{
    char line[1024];
    start_line(line, sizeof line);
    append_clean(line, sizeof line, what ? what : "", nullptr, 1);
    if (request != nullptr) {
        append_bounded(line, sizeof line, " (proxy ");
        append_proxy(line, sizeof line, request);
        append_bounded(line, sizeof line, ")");
    }
    write_line(line);
}

void log_login_refused(const PageRequest *request)
{
    char line[1024];
    start_line(line, sizeof line);
    // The name is cut short of the line's end, so that the line always
    // ends as a filter expects it to.
    char name[512] = "";
    append_clean(name, sizeof name, request->user_name ? request->user_name : "", "\"\\", 0);
    append_bounded(line, sizeof line, "login refused: manager \"");
    append_bounded(line, sizeof line, name);
    append_bounded(line, sizeof line, "\" for proxy ");
    append_proxy(line, sizeof line, request);
    write_line(line);
}

void report_error_page(const PageRequest *request, PageStatus status, const char *message, const char *log_reason)
{
    char what[1024] = "error page: ";
    append_bounded(what, sizeof what, log_reason ? log_reason : message);
    log_event(request, what);
    if (request != nullptr && request->format == format_prometheus) {
        // A scrape gets data for the proxy's failure, text for statwell's.
        const char *cause = metrics_failure_cause(message);
        if (cause != nullptr)
            metrics_scrape_failed(cause);
        else
            metrics_scrape_refused(status, message);
        return;
    }
    print_error_page(status, message, request);
}

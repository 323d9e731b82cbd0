#include "statwell/error_log.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "statwell/pages.h"

// Appends text to line with line feeds as blanks (a last one dropped) and
// other control bytes as \xHH. Returns 0 once the line is full.
static int append_clean(char *line, size_t size, const char *text)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        char piece[5] = {static_cast<char>(*p), '\0'};
        if (*p == '\n') {
            if (p[1] == '\0')
                break;
            piece[0] = ' ';
        } else if (*p < 0x20 || *p == 0x7F) {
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

void log_event(const PageRequest *request, const char *what)
{
    char line[1024] = "statwell: ";
    char port[16];
    append_clean(line, sizeof line, what ? what : "");
    if (request != nullptr) {
        snprintf(port, sizeof port, "%d", port_or_default(request->port));
        append_bounded(line, sizeof line, " (proxy ");
        append_clean(line, sizeof line, request->host ? request->host : default_proxy_host);
        append_bounded(line, sizeof line, ":");
        append_bounded(line, sizeof line, port);
        append_bounded(line, sizeof line, ")");
    }
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

void report_error_page(const PageRequest *request, const char *message, const char *log_reason)
{
    char what[1024] = "error page: ";
    append_bounded(what, sizeof what, log_reason ? log_reason : message);
    log_event(request, what);
    print_error_page(message);
}

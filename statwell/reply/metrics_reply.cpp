#include "statwell/reply/metrics_reply.h"

#include <cstdio>
#include <cstring>

#include "statwell/log/error_log.h"
#include "statwell/reply/metrics_scrape.h"
#include "statwell/pages/page_headers.h"
#include "statwell/pages/page_output.h"
#include "statwell/reply/reply_lines.h"
#include "statwell/report/report_export.h"

namespace {

// Each line of the status line and the header block is read into it.
char line_buffer[reply_line_size];

// The next piece of the header in line_buffer, cut at a NUL and at a
// carriage return before its line end; its length in *length. Returns 0 at
// the reply's end.
int next_piece(LineReader *spool, size_t *length)
{
    size_t read = line_reader_next(spool, line_buffer, sizeof line_buffer);
    if (read == 0)
        return 0;
    *length = reply_line_cut_at(line_buffer, reply_line_cut_at(line_buffer, read, '\0'), '\r');
    return 1;
}

}  // namespace

int metrics_reply(LineReader *spool, PageRequest *request)
{
    size_t length = 0;
    int status = -1;
    if (next_piece(spool, &length)) {
        const char *reason = nullptr;
        size_t reason_length = 0;
        status = reply_status_read(line_buffer, length, &reason, &reason_length);
    }
    if (status != 200) {
        int refused = status == 401 || status == 407;
        if (refused && request->passwd != nullptr)
            log_login_refused(request);
        char what[64];
        snprintf(what, sizeof what, "scrape failed: the proxy answered status %d", status);
        if (!refused)
            log_event(request, what);
        metrics_scrape_failed(refused ? "refused" : "status");
        return 1;
    }
    // The header block ends at a line that is empty but for its line end,
    // and only at a line's start: the rest of a long line never ends it.
    int open = reply_line_is_open(line_buffer, length);
    while (next_piece(spool, &length)) {
        if (!open && reply_line_is_blank(line_buffer))
            break;
        open = reply_line_is_open(line_buffer, length);
    }
    printf("Status: 200 OK\r\nContent-Type: %s\r\n", prometheus_content_type);
    print_page_headers();
    fputs("\r\n", stdout);
    report_export(spool, &prometheus_writer, request);
    metrics_scrape_read_whole();
    page_output_flush();
    return 0;
}

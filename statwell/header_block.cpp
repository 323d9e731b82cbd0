#include "statwell/header_block.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/error_log.h"
#include "statwell/page_headers.h"
#include "statwell/reply_lines.h"
#include "statwell/report_export.h"

namespace {

// Each line of the header block is copied here and cut in place.
char line_buffer[reply_line_size];

// The header block that statwell writes: whether the last line written
// still lacks its line end, and whether the rest of a dropped line is
// still to come. A line longer than the line buffer comes in pieces, and
// the pieces go with their line's first.
struct HeaderBlock {
    int line_open;
    int dropping;
};

// Writes a piece of the proxy's lines on, or drops it.
void pass_line(HeaderBlock *block, const char *line, size_t length, int dropped)
{
    if (dropped) {
        block->dropping = reply_line_is_open(line, length);
        return;
    }
    fwrite(line, 1, length, stdout);
    if (length > 0)
        block->line_open = reply_line_is_open(line, length);
}

// Writes statwell's first lines for the status line: "Status: CODE REASON"
// for a readable one, and the sandbox for any but 200. Returns what
// follows the header block. A 401 or 407 is reported as 403 and takes the
// credentials out of the request, so no link of the page carries them.
ReplyBody write_status(const char *line, size_t length, PageRequest *request)
{
    const char *reason = nullptr;
    size_t reason_length = 0;
    int status = reply_status_read(line, length, &reason, &reason_length);
    if (status == 401 || status == 407) {
        if (request->passwd != nullptr)
            log_login_refused(request);
        xrelease(request->passwd);
        request->passwd = nullptr;
        xrelease(request->auth);
        request->auth = nullptr;
        fputs("Status: 403 Forbidden\r\n", stdout);
    } else if (status > 0) {
        printf("Status: %d", status);
        if (reason_length > 0) {
            fputc(' ', stdout);
            fwrite(reason, 1, reason_length, stdout);
        }
        fputs("\r\n", stdout);
    }
    if (status == 200)
        return reply_page_body;
    print_pass_through_headers();
    return reply_passed_through;
}

// The next piece of the header block in line_buffer, cut at a NUL and at a
// carriage return before its line end (reply_lines.h); its length in
// *length, and the bytes it took from the spool added to *taken when that
// is not null. Returns 0 at the reply's end.
int next_piece(LineReader *spool, size_t *length, unsigned long long *taken = nullptr)
{
    size_t read = line_reader_next(spool, line_buffer, sizeof line_buffer);
    if (read == 0)
        return 0;
    if (taken != nullptr)
        *taken += read;
    *length = reply_line_cut_at(line_buffer, reply_line_cut_at(line_buffer, read, '\0'), '\r');
    return 1;
}

}  // namespace

ReplyBody header_block_convert(LineReader *spool, PageRequest *request)
{
    HeaderBlock block = {0, 0};
    size_t length = 0;
    ReplyBody body = reply_passed_through;
    if (next_piece(spool, &length)) {
        body = write_status(line_buffer, length, request);
        pass_line(&block, line_buffer, length, 1);  // never written; nor is its rest
    } else {
        print_pass_through_headers();
    }
    const char *blank = "\r\n";  // the proxy's own blank line, when it has one
    while (next_piece(spool, &length)) {
        if (block.dropping) {
            pass_line(&block, line_buffer, length, 1);
        } else if (block.line_open) {
            pass_line(&block, line_buffer, length, 0);  // the rest of a line passed
        } else if (reply_line_is_blank(line_buffer)) {
            blank = line_buffer;
            break;
        } else {
            pass_line(&block, line_buffer, length,
                      !reply_line_passes_header_block(line_buffer, body == reply_passed_through));
        }
    }
    // A line cut short ends here, so statwell's lines stand on their own.
    if (block.line_open)
        fputs("\r\n", stdout);
    const ExportWriter *writer = report_export_writer(request);
    if (body == reply_page_body && writer != nullptr) {
        report_export_headers(writer, request);
    } else if (body == reply_page_body) {
        fputs("Content-Type: text/html; charset=utf-8\r\n", stdout);
        print_page_headers();
    }
    fputs(blank, stdout);
    return body;
}

namespace {

// Reads the value of a Content-Length line: blanks, digits, blanks, and
// the line end. Returns 1 with the number in *value, or 0.
int read_content_length(const char *line, unsigned long long *value)
{
    const char *p = line + sizeof "Content-Length:" - 1;
    while (reply_is_blank(*p))
        p++;
    const char *after = read_whole_number(p, 1ULL << 62, value);
    if (after == nullptr)
        return 0;
    while (reply_is_blank(*after))
        after++;
    return strcmp(after, "\r\n") == 0 || strcmp(after, "\n") == 0;
}

}  // namespace

int header_block_declared_length(LineReader *spool, unsigned long long *head, unsigned long long *declared)
{
    unsigned long long taken = 0;
    size_t length = 0;
    if (!next_piece(spool, &length, &taken))
        return 0;
    // The status line and every line after it: a piece that follows an open
    // one is the rest of its line, never a line of its own.
    int open = reply_line_is_open(line_buffer, length);
    int fields = 0;
    int readable = 0;
    unsigned long long value = 0;
    while (next_piece(spool, &length, &taken)) {
        if (open) {
            open = reply_line_is_open(line_buffer, length);
            continue;
        }
        if (reply_line_is_blank(line_buffer)) {
            *head = taken;
            *declared = value;
            return fields == 1 && readable;
        }
        if (reply_line_names_field(line_buffer, "Content-Length")) {
            fields++;
            readable = read_content_length(line_buffer, &value);
        }
        open = reply_line_is_open(line_buffer, length);
    }
    return 0;
}

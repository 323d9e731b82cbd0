#include "statwell/reply/header_block.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/log/error_log.h"
#include "statwell/pages/page_headers.h"
#include "statwell/pages/pages.h"
#include "statwell/reply/reply_lines.h"
#include "statwell/report/report_export.h"
#include "statwell/reply/status_reasons.h"

namespace {

// Each line of the header block is copied here and cut in place.
char line_buffer[reply_line_size];

// The longest reason phrase passed on as the proxy wrote it.
enum { max_reason_length = 64 };

// The header block that statwell writes: whether the last line written
// still lacks its line end (the reply stopped inside it), whether the rest
// of a dropped line is still to come (a line longer than the line buffer
// comes in pieces), and the allowed fields met so far, one bit each.
struct HeaderBlock {
    int line_open;
    int dropping;
    unsigned fields_met;
};

// Takes the next line of the proxy's header block: the first line of an
// allowed field passes when it fits (reply_lines.h), every other line
// goes, and with it the pieces of its rest.
void take_line(HeaderBlock *block, const char *line, size_t length, int pass_through)
{
    int passes = 0;
    if (!block->dropping) {
        int field = reply_line_allowed_field(line, pass_through);
        if (field >= 0) {
            unsigned bit = 1u << field;
            passes = (block->fields_met & bit) == 0 && reply_line_fits_header_block(line, length);
            block->fields_met |= bit;
        }
    }
    if (reply_piece_dropped(&block->dropping, line, length, !passes))
        return;
    fwrite(line, 1, length, stdout);
    block->line_open = reply_line_is_open(line, length);
}

// Whether a reason phrase of length bytes may pass as the proxy wrote it:
// short, and only visible ASCII and blanks.
int reason_is_plain(const char *reason, size_t length)
{
    if (length > max_reason_length)
        return 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char byte = static_cast<unsigned char>(reason[i]);
        if (byte < 0x20 || byte > 0x7e)
            return 0;
    }
    return 1;
}

// Whether the status carries no document by HTTP's rules.
int status_has_no_document(int status)
{
    return status == 204 || status == 205 || status == 304;
}

// Answers a status that carries no document with the error page naming it.
void write_no_document_page(PageRequest *request, int status)
{
    const char *standard = http_status_reason(status);
    char message[1024];
    snprintf(message, sizeof message,
             "The proxy %s port %d answered %d %s, a status without a document: there is no report to show.\n",
             request->host, request->port, status, standard);
    report_error_page(request, status_bad_gateway, message, nullptr);
}

// Writes statwell's first lines for the status line: "Status: CODE REASON"
// for a readable one, and the sandbox for any but 200; a reason phrase
// that is long or holds a control byte or a byte beyond ASCII gives way to
// the code's standard one. Returns what follows the header block. A 401
// or 407 is answered with the login form and takes the credentials out of
// the request; a 204, 205 or 304 with the error page.
ReplyBody write_status(const char *line, size_t length, PageRequest *request)
{
    const char *reason = nullptr;
    size_t reason_length = 0;
    int status = reply_status_read(line, length, &reason, &reason_length);
    if (status == 401 || status == 407) {
        int credentials_sent = request->passwd != nullptr;
        if (credentials_sent)
            log_login_refused(request);
        xrelease(request->passwd);
        request->passwd = nullptr;
        xrelease(request->auth);
        request->auth = nullptr;
        print_refused_login_form(request, credentials_sent);
        return reply_login_refused;
    }
    if (status_has_no_document(status)) {
        write_no_document_page(request, status);
        return reply_without_document;
    }
    if (status > 0) {
        printf("Status: %d", status);
        if (reason_length > 0 && !reason_is_plain(reason, reason_length)) {
            reason = http_status_reason(status);
            reason_length = reason != nullptr ? strlen(reason) : 0;
        }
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

ReplyBody header_block_convert(LineReader *spool, PageRequest *request, const ExportWriter *writer)
{
    HeaderBlock block = {0, 0, 0};
    size_t length = 0;
    ReplyBody body = reply_passed_through;
    if (next_piece(spool, &length)) {
        body = write_status(line_buffer, length, request);
        if (body == reply_login_refused || body == reply_without_document)
            return body;
        (void)reply_piece_dropped(&block.dropping, line_buffer, length, 1);  // the status line is not passed on
    } else {
        print_pass_through_headers();
    }
    const char *blank = "\r\n";  // the proxy's own blank line, when it has one
    while (next_piece(spool, &length)) {
        if (!block.dropping && reply_line_is_blank(line_buffer)) {
            blank = line_buffer;
            break;
        }
        take_line(&block, line_buffer, length, body == reply_passed_through);
    }
    // A line cut short ends here, so statwell's lines stand on their own.
    if (block.line_open)
        fputs("\r\n", stdout);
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

int header_block_skip(LineReader *spool)
{
    size_t length = 0;
    if (!next_piece(spool, &length))
        return -1;
    const char *reason = nullptr;
    size_t reason_length = 0;
    int status = reply_status_read(line_buffer, length, &reason, &reason_length);
    // Only a line at a line's start ends the block: the rest of a long line
    // never does.
    int open = reply_line_is_open(line_buffer, length);
    while (next_piece(spool, &length)) {
        if (!open && reply_line_is_blank(line_buffer))
            break;
        open = reply_line_is_open(line_buffer, length);
    }
    return status;
}

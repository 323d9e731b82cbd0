#include "statwell/render_reply.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/error_log.h"
#include "statwell/html_escape.h"
#include "statwell/line_reader.h"
#include "statwell/make_link.h"
#include "statwell/page_output.h"
#include "statwell/pages.h"
#include "statwell/render_menu.h"
#include "statwell/render_report.h"
#include "statwell/reply_lines.h"
#include "statwell/run_limits.h"
#include "statwell/spool_file.h"

enum ReplyState {
    status_line = 0,
    header_lines = 1,
    page_head = 2,
    page_body = 3,
    pass_through = 4,
};

// Every line of the reply comes through this buffer; the renderers rely
// on its size.
static char line_buffer[reply_line_size];
static_assert(sizeof line_buffer == reply_line_size, "the renderers take lines of reply_line_size");

// The reply's way to the spool and back: each receive lands here and goes
// straight to the spool file, whose stream has no buffer of its own; then
// the lines are read back through it and taken in place. Large, so that a
// report of many megabytes costs few system calls; it does not grow with
// the reply. A run renders one reply, so one spool owns it.
static char spool_buffer[131072];
static_assert(sizeof spool_buffer > reply_line_size, "a line taken in place fits the spool's buffer");

// The CGI header block that statwell writes around the proxy's lines:
// whether it is still open, whether the last line written still lacks its
// line end, and whether the rest of a dropped line is still to come.
struct HeaderBlock {
    int open;
    int line_open;
    int dropping;
};

// Writes one of the proxy's lines on, or drops it: a line longer than the
// line buffer comes in pieces, and the pieces of a dropped line go with it.
static void pass_line(HeaderBlock *block, const char *line, size_t length, int dropped)
{
    if (dropped) {
        block->dropping = reply_line_is_open(line, length);
        return;
    }
    fwrite(line, 1, length, stdout);
    if (length > 0)
        block->line_open = reply_line_is_open(line, length);
}

// Whether a line of a header block is dropped: one that starts a line must
// be a header field (a piece that follows a written piece of a long line
// belongs to it), and none may be a line that statwell drops.
static int header_line_dropped(const HeaderBlock *block, const char *line, int pass_through)
{
    return (!block->line_open && !reply_line_is_field(line)) || reply_line_dropped(line, pass_through);
}

// Ends a line of the proxy's that was cut short, so that the next line
// statwell writes stands on a line of its own.
static void header_block_end_line(HeaderBlock *block)
{
    if (block->line_open)
        fputs("\r\n", stdout);
    block->line_open = 0;
}

// Ends the header block with the blank line given (the proxy's own, or
// "\r\n" when the reply ended before it).
static void header_block_end(HeaderBlock *block, const char *blank)
{
    header_block_end_line(block);
    fputs(blank, stdout);
    block->open = 0;
}

// Ends a 200 reply's header block: statwell's own content type, then the
// blank line.
static void header_block_end_html(HeaderBlock *block, const char *blank)
{
    header_block_end_line(block);
    fputs("Content-Type: text/html; charset=utf-8\r\n", stdout);
    header_block_end(block, blank);
}

// Reads the status line: writes the "Status:" line when a code from 100 to
// 599 can be read, for any but 200 the sandbox lines, and returns the next
// state. A 401 or 407 is reported as 403 and takes the credentials out of
// the request, so no link of the page carries them.
static ReplyState read_status_line(const char *line, size_t length, PageRequest *request)
{
    int status = -1;
    const char *status_text = nullptr;
    const char *space = strchr(line, ' ');
    if (starts_with_ignoring_case(line, "HTTP/") && space != nullptr) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(space + 1);
        while (is_white_space(*p))
            p++;
        if (*p >= '0' && *p <= '9') {
            status_text = reinterpret_cast<const char *>(p);
            status = read_decimal(status_text);
        }
    }
    if (status < 100 || status > 599) {
        status = -1;
        status_text = nullptr;
    }
    ReplyState next = status == 200 ? header_lines : pass_through;
    if (status == 401 || status == 407) {
        if (request->passwd != nullptr)
            log_login_refused(request);
        xrelease(request->passwd);
        request->passwd = nullptr;
        xrelease(request->auth);
        request->auth = nullptr;
        status = 403;
    }
    if (status_text) {
        printf("Status: %d %s", status, status_text);
        if (reply_line_is_open(line, length))
            fputs("\r\n", stdout);
    }
    // A passed-through document comes from whatever server the link named:
    // it runs sandboxed, without script or access to statwell's origin, and
    // is never sniffed into another type.
    if (next == pass_through)
        fputs("Content-Security-Policy: sandbox\r\nX-Content-Type-Options: nosniff\r\n", stdout);
    return next;
}

// Writes the page head: title, and the menu's heading or the link back to it.
static void write_page_head(const PageRequest *request, int menu_page, const char *title_operation)
{
    fputs("<HTML><HEAD><TITLE>Statwell@", stdout);
    print_escaped(request->host);
    fputs(": ", stdout);
    print_escaped(title_operation);
    fputs("</TITLE></HEAD><BODY>\n", stdout);
    // A cut link is still a link to statwell; the page shows it as it is.
    char link[link_size];
    (void)make_link(link, sizeof link, request, menu_page ? "authenticate" : "menu");
    if (menu_page) {
        fputs("<H2><a href=\"", stdout);
        print_escaped(link);
        fputs("\">Cache Manager</a> menu for ", stdout);
        print_escaped(request->host);
        fputs(":</H2>", stdout);
        fputs("<UL>\n", stdout);
    } else {
        fputs("<P><A HREF=\"", stdout);
        print_escaped(link);
        fputs("\">Cache Manager menu</A>\n<HR>\n", stdout);
        fputs("<PRE>\n", stdout);
    }
}

// How the receiving of the reply ended.
enum ReceiveEnd {
    reply_complete,   // the proxy closed the connection (or it failed)
    reply_idle,       // nothing came for the idle time-out
    reply_too_large,  // the reply passed the spool limit
    spool_failed,     // the spool could not take a write
};

// Receives the whole reply into the spool, within the run's limits.
// Counts the bytes at received.
static ReceiveEnd receive_reply(socket_handle handle, FILE *spool_file, unsigned long long *received)
{
    for (;;) {
        ssize_t n = recv(handle, spool_buffer, sizeof spool_buffer, 0);
        if (n < 0 && socket_receive_timed_out())
            return reply_idle;
        if (n <= 0)
            return reply_complete;
        if (run_limits.spool_limit != 0 && *received + static_cast<unsigned long long>(n) > run_limits.spool_limit)
            return reply_too_large;
        if (fwrite(spool_buffer, 1, static_cast<size_t>(n), spool_file) != static_cast<size_t>(n))
            return spool_failed;
        *received += static_cast<unsigned long long>(n);
    }
}

// The error page's text for a spool that cannot be made or cannot take the
// reply, with the reason.
static const char spool_problem[] = "The proxy's reply cannot be kept in a temporary file: %s\n";

// Writes the error page for a reply that was abandoned or could not be
// kept. A spool that could not take the whole reply (a full disk) would
// give a page cut short that looks complete.
static void print_receive_error(ReceiveEnd end, const PageRequest *request)
{
    char message[1024];
    PageStatus status = end == reply_idle ? status_gateway_timeout
                        : end == reply_too_large ? status_bad_gateway
                                                 : status_internal_error;
    if (end == reply_idle)
        snprintf(message, sizeof message,
                 "The proxy %s port %d sent nothing for %d s (STATWELL_IDLE_TIMEOUT); statwell stopped waiting "
                 "for its reply.\n",
                 request->host, request->port, run_limits.idle_timeout);
    else if (end == reply_too_large)
        snprintf(message, sizeof message,
                 "The reply of the proxy %s port %d is larger than %llu bytes (STATWELL_SPOOL_LIMIT); statwell "
                 "stopped reading it.\n",
                 request->host, request->port, run_limits.spool_limit);
    else
        snprintf(message, sizeof message, spool_problem, describe_errno());
    report_error_page(request, status, message, nullptr);
}

// Renders the page's body: line, read already into line_buffer, and every
// line after it. A menu is short: its lines are copied out, so that a NUL
// in one ends its text; report lines are taken in place from the spool.
// Leaves nothing of it in the page's output buffer.
static void render_body(LineReader *spool, const char *line, int menu_page, const PageRequest *request)
{
    size_t length = 0;
    if (menu_page) {
        render_menu_line(line, request);
        while ((length = line_reader_next(spool, line_buffer, sizeof line_buffer)) != 0) {
            reply_line_cut_at(line_buffer, length, '\0');
            render_menu_line(line_buffer, request);
        }
        return;
    }
    (void)render_report_next(line, strlen(line));
    // Report lines are found in the same pass that renders them.
    while ((line = line_reader_view(spool, reply_line_size, &length)) != nullptr)
        line_reader_skip(spool, render_report_next(line, length));
    page_output_flush();
}

int render_reply(socket_handle handle, PageRequest *request)
{
    char spool_error[256];
    FILE *spool_file = spool_file_create(spool_error, sizeof spool_error);
    int menu_page = request->operation[0] == '\0' || equal_ignoring_case(request->operation, "menu");
    if (spool_file == nullptr) {
        char message[1024];
        snprintf(message, sizeof message, "fdopen: %s", spool_error);
        log_event(nullptr, message);
        snprintf(message, sizeof message, spool_problem, spool_error);
        report_error_page(request, status_internal_error, message, nullptr);
        return 1;
    }
    setvbuf(spool_file, nullptr, _IONBF, 0);
    unsigned long long received = 0;
    ReceiveEnd end = receive_reply(handle, spool_file, &received);
    if (end == reply_complete && fflush(spool_file) != 0)
        end = spool_failed;
    if (end != reply_complete) {
        int error = errno;
        fclose(spool_file);  // the spool is gone with it
        errno = error;
        print_receive_error(end, request);
        return 1;
    }
    if (received == 0) {
        report_error_page(request, status_bad_gateway, "The proxy closed the connection without sending a reply.\n", nullptr);
        return 1;
    }
    rewind(spool_file);
    LineReader spool;
    line_reader_start(&spool, spool_file, spool_buffer, sizeof spool_buffer);
    const char *title_operation = menu_page ? "menu" : request->operation;

    ReplyState state = status_line;
    HeaderBlock block = {1, 0, 0};
    for (;;) {
        size_t length = line_reader_next(&spool, line_buffer, sizeof line_buffer);
        if (length == 0) {
            // A reply that stops inside its header block still gets a whole
            // CGI header block.
            if (state == pass_through) {
                if (block.open)
                    header_block_end(&block, "\r\n");
                return 0;  // the proxy's document is complete as it stands
            }
            if (state == header_lines)
                header_block_end_html(&block, "\r\n");
            fputs(menu_page ? "</UL>\n" : "</table></PRE>\n", stdout);
            print_footer(request);
            return 0;
        }
        length = reply_line_cut_at(line_buffer, length, '\0');
        if (state == status_line || state == header_lines || (state == pass_through && block.open))
            length = reply_line_cut_at(line_buffer, length, '\r');
        if (block.dropping) {
            pass_line(&block, line_buffer, length, 1);
            continue;
        }
        switch (state) {
        case status_line:
            state = read_status_line(line_buffer, length, request);
            pass_line(&block, line_buffer, length, 1);  // never written; nor is its rest
            break;
        case header_lines:
            if (reply_line_is_blank(line_buffer)) {
                header_block_end_html(&block, line_buffer);
                state = page_head;
            } else {
                pass_line(&block, line_buffer, length, header_line_dropped(&block, line_buffer, 0));
            }
            break;
        case page_head:
            write_page_head(request, menu_page, title_operation);
            render_report_start();
            state = page_body;
            [[fallthrough]];
        case page_body:
            render_body(&spool, line_buffer, menu_page, request);
            break;
        case pass_through:
            if (block.open && reply_line_is_blank(line_buffer))
                header_block_end(&block, line_buffer);
            else if (block.open)
                pass_line(&block, line_buffer, length, header_line_dropped(&block, line_buffer, 1));
            else
                pass_line(&block, line_buffer, length, reply_line_dropped(line_buffer, 1));
            break;
        }
    }
}

#include "statwell/render_reply.h"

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

// Reads the status line: writes the "Status:" line when a code can be read,
// and returns the next state. A 401 or 407 is reported as 403 and takes the
// credentials out of the request, so no link of the page carries them.
static ReplyState read_status_line(const char *line, PageRequest *request)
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
    ReplyState next = status == 200 ? header_lines : pass_through;
    if (status == 401 || status == 407) {
        xrelease(request->passwd);
        request->passwd = nullptr;
        xrelease(request->auth);
        request->auth = nullptr;
        status = 403;
    }
    if (status_text)
        printf("Status: %d %s", status, status_text);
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

// Renders the page's body: line, read already, and every line after it,
// taken in place from the spool. Leaves nothing of it in the page's
// output buffer.
static void render_body(LineReader *spool, const char *line, int menu_page, const PageRequest *request)
{
    size_t length = 0;
    if (menu_page) {
        do
            render_menu_line(line, request);
        while ((line = line_reader_take(spool, reply_line_size, &length)) != nullptr);
        return;
    }
    render_report_append(line);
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
        fprintf(stderr, "fdopen: %s\n", spool_error);
        return 1;
    }
    setvbuf(spool_file, nullptr, _IONBF, 0);
    size_t received = 0;
    int spooled = 1;
    for (;;) {
        ssize_t n = recv(handle, spool_buffer, sizeof spool_buffer, 0);
        if (n <= 0)
            break;
        if (fwrite(spool_buffer, 1, static_cast<size_t>(n), spool_file) != static_cast<size_t>(n))
            spooled = 0;
        received += static_cast<size_t>(n);
    }
    // A spool that could not take the whole reply (a full disk) would give
    // a page cut short that looks complete.
    if (!spooled || fflush(spool_file) != 0) {
        char message[1024];
        snprintf(message, sizeof message, "The proxy's reply cannot be kept in a temporary file: %s\n",
                 describe_errno());
        report_error_page(request, message, nullptr);
        return 1;
    }
    if (received == 0) {
        report_error_page(request, "The proxy closed the connection without sending a reply.\n", nullptr);
        return 1;
    }
    rewind(spool_file);
    LineReader spool;
    line_reader_start(&spool, spool_file, spool_buffer, sizeof spool_buffer);
    const char *title_operation = menu_page ? "menu" : request->operation;

    ReplyState state = status_line;
    for (;;) {
        if (line_reader_next(&spool, line_buffer, sizeof line_buffer) == 0) {
            if (state == pass_through)
                return 0;  // the proxy's document is complete as it stands
            fputs(menu_page ? "</UL>\n" : "</table></PRE>\n", stdout);
            print_footer();
            return 0;
        }
        switch (state) {
        case status_line:
            state = read_status_line(line_buffer, request);
            break;
        case header_lines:
            if (strcmp(line_buffer, "\r\n") == 0) {
                fputs("Content-Type: text/html; charset=utf-8\r\n", stdout);
                state = page_head;
            }
            if (!starts_with_ignoring_case(line_buffer, "Content-Type:"))
                fputs(line_buffer, stdout);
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
            if (!starts_with_ignoring_case(line_buffer, "WWW-Authenticate:") &&
                !starts_with_ignoring_case(line_buffer, "Proxy-Authenticate:"))
                fputs(line_buffer, stdout);
            break;
        }
    }
}

#include "statwell/reply/render_reply.h"

#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/text.h"
#include "statwell/log/error_log.h"
#include "statwell/reply/header_block.h"
#include "statwell/reply/line_reader.h"
#include "statwell/pages/make_link.h"
#include "statwell/reply/metrics_reply.h"
#include "statwell/pages/page_frame.h"
#include "statwell/pages/page_output.h"
#include "statwell/pages/pages.h"
#include "statwell/proxy/receive_reply.h"
#include "statwell/pages/render_menu.h"
#include "statwell/report/render_report.h"
#include "statwell/reply/reply_lines.h"
#include "statwell/report/report_cells.h"
#include "statwell/report/report_export.h"

namespace {

// The reply's way to the spool and back: each receive lands here, and a
// reply that fits 64 KiB stays here; a longer one goes straight to the
// spool file, whose stream has no buffer of its own, and its lines are
// read back through it. Either way lines are taken in place. Large, so
// that a report of many megabytes costs few system calls and, above all,
// that each receive drains the socket's queue at once: with 128 KiB
// receives a long reply on loopback took twice as long to arrive, the
// time going to the acknowledgements of the windows opened. It does not
// grow with the reply. A run renders one reply, so one spool owns it.
char spool_buffer[1 << 20];
static_assert(sizeof spool_buffer > reply_line_size, "a line taken in place fits the spool's buffer");
static_assert(sizeof spool_buffer > receive_reply_held_size + 1, "a reply kept whole leaves a byte for a terminator");

// A line copied out of the spool and cut at its first NUL, for a menu
// line, which render_menu_line takes as a text, and a line passed through.
char line_copy[reply_line_size];

// Writes the page head: title, and the menu's heading or the link back to
// it; then the links to refresh or export the page, ahead of its list or
// its report, so that the head's own link stays the page's first.
void write_page_head(const PageRequest *request, int menu_page)
{
    page_output_text("<HTML><HEAD><TITLE>Statwell@");
    page_output_escaped(request->host);
    page_output_text(": ");
    page_output_escaped(menu_page ? "menu" : request->operation);
    page_output_text("</TITLE>");
    page_frame_head(request->refresh);
    page_output_text("</HEAD><BODY>\n");
    // A cut link is still a link to statwell; the page shows it as it is.
    char link[link_size];
    (void)make_link(link, sizeof link, request, menu_page ? "authenticate" : "menu");
    if (menu_page) {
        page_output_text("<H2><a href=\"");
        page_output_escaped(link);
        page_output_text("\">Cache Manager</a> menu for ");
        page_output_escaped(request->host);
        page_output_text(":</H2>");
        page_frame_links(request, menu_page);
        page_output_text("<UL>\n");
    } else {
        page_output_text("<P><A HREF=\"");
        page_output_escaped(link);
        page_output_text("\">Cache Manager menu</A>\n<HR>\n");
        page_frame_links(request, menu_page);
        page_output_text("<PRE>\n");
    }
}

// Copies the line of length bytes at view into line_copy, cut at a NUL
// in it (reply_lines.h); returns the length kept.
size_t copy_line(const char *view, size_t length)
{
    memcpy(line_copy, view, length);
    line_copy[length] = '\0';
    return reply_line_cut_at(line_copy, length, '\0');
}

// Renders the menu's lines, each copied out, so that a NUL in one ends its
// text.
void render_menu_body(LineReader *spool, const PageRequest *request)
{
    size_t available = 0;
    const char *view;
    while ((view = line_reader_view(spool, reply_line_size, &available)) != nullptr) {
        size_t length = report_line_length(view, available, 0);
        line_reader_skip(spool, length);
        copy_line(view, length);
        render_menu_line(line_copy, request);
    }
}

// Renders the report's lines in place; each is found in the same pass
// that renders it.
void render_report_body(LineReader *spool)
{
    ReportWalk walk;
    report_walk_start(&walk);
    size_t available = 0;
    const char *view;
    while ((view = line_reader_view(spool, reply_line_size, &available)) != nullptr)
        line_reader_skip(spool, render_report_next(&walk, view, available));
}

// Passes the document of a reply other than 200 through: each line up to a
// NUL in it, with its line end; the lines that reply_lines.h drops from a
// body go, and with them the rest of a line too long for one piece.
void pass_body_through(LineReader *spool)
{
    int dropping = 0;
    size_t available = 0;
    const char *view;
    while ((view = line_reader_view(spool, reply_line_size, &available)) != nullptr) {
        size_t length = report_line_length(view, available, 0);
        line_reader_skip(spool, length);
        length = copy_line(view, length);
        if (!reply_piece_dropped(&dropping, line_copy, length, reply_line_dropped_from_body(line_copy)))
            page_output_bytes(line_copy, length);
    }
}

}  // namespace

int spool_unreadable(const LineReader *spool, const PageRequest *request)
{
    if (!line_reader_failed(spool))
        return 0;
    // What was read went out as it came; the run's status and its line
    // say that the rest never did.
    char what[600];
    snprintf(what, sizeof what, "the proxy's reply could not be read back whole from its spool: %s", describe_errno());
    log_event(request, what);
    return 1;
}

int render_reply(socket_handle handle, PageRequest *request, long long started)
{
    LineReader spool;
    if (receive_reply(handle, request, spool_buffer, sizeof spool_buffer, started, &spool) != 0)
        return 1;
    if (request->format == format_prometheus)
        return metrics_reply(&spool, request);
    // Page or export, decided once: the header block and the body follow it.
    const ExportWriter *writer = report_export_writer(request);
    ReplyBody body = header_block_convert(&spool, request, writer);
    if (body == reply_page_body && writer != nullptr) {
        report_export(&spool, writer, request);
    } else if (body == reply_page_body) {
        int menu_page = menu_operation(request->operation);
        write_page_head(request, menu_page);
        if (menu_page)
            render_menu_body(&spool, request);
        else
            render_report_body(&spool);
        page_output_text(menu_page ? "</UL>\n" : "</table></PRE>\n");
        if (menu_page)
            page_frame_menu_legend();
        else
            page_frame_sort_script();
        print_footer(request);
    } else if (body == reply_passed_through) {
        pass_body_through(&spool);
    }
    page_output_flush();
    if (spool_unreadable(&spool, request))
        return 1;
    return body == reply_without_document ? 1 : 0;
}

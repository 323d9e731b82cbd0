#include "statwell/pages/fleet_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/http_date.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/report/byte_classes.h"
#include "statwell/log/error_log.h"
#include "statwell/proxy/fleet_query.h"
#include "statwell/report/fleet_table.h"
#include "statwell/pages/make_link.h"
#include "statwell/pages/page_frame.h"
#include "statwell/pages/page_headers.h"
#include "statwell/pages/page_output.h"
#include "statwell/pages/pages.h"
#include "statwell/proxy/proxy_allowed.h"
#include "statwell/proxy/query_proxy.h"
#include "statwell/report/export_csv.h"
#include "statwell/report/export_json.h"
#include "statwell/reply/reply_lines.h"
#include "statwell/report/report_export.h"
#include "statwell/proxy/run_limits.h"

namespace {

// The fleet as STATWELL_PROXIES names it: its valid entries, the first
// fleet_most_proxies of them; *more is set when there were more.
size_t read_fleet(const char *setting, FleetProxy *proxies, int *more)
{
    size_t count = 0;
    *more = 0;
    const char *cursor = setting;
    char host[256];
    int port = 0;
    int valid = 0;
    while (proxy_list_next(&cursor, host, sizeof host, &port, &valid)) {
        if (!valid)
            continue;
        if (count == fleet_most_proxies) {
            *more = 1;
            break;
        }
        FleetProxy *proxy = &proxies[count++];
        memset(proxy, 0, sizeof *proxy);
        proxy->host[0] = '\0';
        (void)append_bounded(proxy->host, sizeof proxy->host, host);
        proxy->port = port;
    }
    return count;
}

// The report to ask for: STATWELL_FLEET_OPERATION, or the default. Null
// when the setting is empty or holds a blank or a control byte, which no
// request line can carry.
const char *fleet_operation(void)
{
    const char *operation = getenv("STATWELL_FLEET_OPERATION");
    if (operation == nullptr)
        return default_fleet_operation;
    return *operation != '\0' && fits_request_line(operation) ? operation : nullptr;
}

// The proxy's name as the page shows it: host:port, an IPv6 address in
// brackets.
void proxy_name(const FleetProxy *proxy, char *name, size_t size)
{
    // Host names are at most 255 bytes: the name always fits.
    int bracket = strchr(proxy->host, ':') != nullptr;
    name[0] = '\0';
    (void)append_format(name, size, "%s%s%s:%d", bracket ? "[" : "", proxy->host, bracket ? "]" : "", proxy->port);
}

// The proxy's state as the page shows it: "answered in 12 ms", or why not.
void proxy_state(const FleetProxy *proxy, char *state, size_t size)
{
    state[0] = '\0';
    if (proxy->cause == fleet_answered)
        (void)append_format(state, size, "answered in %lld ms", proxy->elapsed_ms);
    else
        (void)append_bounded(state, size, proxy->reason);
}

// Adds one cell of the fleet's table to an export: a CSV field and the
// comma or line end after it, or a JSON string and the comma or bracket
// after it. The format's own field rule writes it (export_csv.h,
// export_json.h).
void export_cell(int csv, const char *text, size_t length, int last)
{
    unsigned int seen = 0;
    for (size_t i = 0; i < length; i++)
        seen |= byte_classes.of[static_cast<unsigned char>(text[i])];
    char *out = page_output_room(6 * length + 8);
    size_t n = csv ? csv_put_field(out, text, length, seen) : json_put_string(out, text, length);
    if (csv) {
        if (last) {
            out[n++] = '\r';
            out[n++] = '\n';
        } else {
            out[n++] = ',';
        }
    } else {
        out[n++] = last ? ']' : ',';
    }
    page_output_add(n);
}

// Adds a row of the export: its first cell and one per proxy.
void export_row(int csv, const char *first, const FleetText *cells, size_t count)
{
    if (!csv)
        page_output_text("[");
    export_cell(csv, first, strlen(first), count == 0);
    for (size_t i = 0; i < count; i++)
        export_cell(csv, cells[i].text ? cells[i].text : "", cells[i].length, i + 1 == count);
}

// The fleet's table as CSV or JSON: two header rows (the proxies, their
// states), then a row per label; the JSON document has the exports' form,
// one table part.
void export_fleet(const ExportWriter *writer, FleetProxy *proxies, size_t count,
                  const FleetTable *table, const char *operation)
{
    // The file is the fleet's, named for no one proxy.
    printf("Status: 200 OK\r\nContent-Type: %s\r\nContent-Disposition: attachment; filename=\"fleet_%s.%s\"\r\n",
           writer->content_type, format_iso_basic_time(static_cast<time_t>(start_time)), writer->extension);
    print_page_headers();
    fputs("\r\n", stdout);
    int csv = writer == &csv_writer;
    enum { name_size = 300 };
    char *names = static_cast<char *>(xmalloc(2 * (count + 1) * name_size));
    FleetText *cells = static_cast<FleetText *>(xmalloc((count + 1) * sizeof *cells));
    for (size_t i = 0; i < count; i++) {
        proxy_name(&proxies[i], names + i * name_size, name_size);
        cells[i] = FleetText{names + i * name_size, strlen(names + i * name_size)};
    }
    if (!csv) {
        page_output_text("{\"report\":");
        char *out = page_output_room(6 * strlen(operation) + 2);
        page_output_add(json_put_string(out, operation, strlen(operation)));
        page_output_text(",\"parts\":[\n{\"header\":[");
    }
    export_row(csv, "Proxy", cells, count);
    for (size_t i = 0; i < count; i++) {
        char *state = names + (count + 1 + i) * name_size;
        proxy_state(&proxies[i], state, name_size);
        cells[i] = FleetText{state, strlen(state)};
    }
    if (!csv)
        page_output_text(",");
    export_row(csv, "State", cells, count);
    if (!csv)
        page_output_text("],\"rows\":[");
    for (size_t r = 0; r < table->count; r++) {
        const FleetRow *row = &table->rows[r];
        if (!csv && r > 0)
            page_output_text(",");
        // The label's text lies in a reply; the cell rule takes its bytes.
        char label[reply_line_size];
        size_t length = row->label.length < sizeof label - 1 ? row->label.length : sizeof label - 1;
        memcpy(label, row->label.text, length);
        label[length] = '\0';
        export_row(csv, label, row->values, count);
    }
    if (!csv)
        page_output_text("]}\n]}\n");
    xrelease(cells);
    xrelease(names);
    page_output_flush();
}

// Adds length bytes of text to the page, escaped.
void add_escaped(const char *text, size_t length)
{
    char copy[reply_line_size];
    if (length > sizeof copy - 1)
        length = sizeof copy - 1;
    memcpy(copy, text, length);
    copy[length] = '\0';
    page_output_escaped(copy);
}

// Writes the page's head: title, heading, the links to refresh and export.
void write_head(const PageRequest *request, const char *operation)
{
    print_html_header_block(status_ok);
    page_output_text("<HTML><HEAD><TITLE>Statwell: the proxies side by side</TITLE>");
    page_frame_head(request->refresh);
    page_output_text("</HEAD><BODY>\n<H2>The proxies side by side: ");
    page_output_escaped(operation);
    page_output_text("</H2>\n");
    page_frame_fleet_links(request);
}

// The fleet's table as HTML: a header row of the proxies, each a link to
// its login form; a header row of their states; a row per label.
void write_table(FleetProxy *proxies, size_t count, const FleetTable *table)
{
    page_output_text("<table border=1 cellpadding=2 cellspacing=1>\n<tr><th align=\"left\">Proxy</th>");
    for (size_t i = 0; i < count; i++) {
        PageRequest login = {};
        login.host = proxies[i].host;
        login.port = proxies[i].port;
        char link[link_size];
        (void)make_link(link, sizeof link, &login, "authenticate");
        char name[300];
        proxy_name(&proxies[i], name, sizeof name);
        page_output_text("<th><a href=\"");
        page_output_escaped(link);
        page_output_text("\">");
        page_output_escaped(name);
        page_output_text("</a></th>");
    }
    page_output_text("</tr>\n<tr><th align=\"left\">State</th>");
    for (size_t i = 0; i < count; i++) {
        char state[300];
        proxy_state(&proxies[i], state, sizeof state);
        page_output_text(proxies[i].cause == fleet_answered ? "<th>" : "<th class=\"down\">");
        page_output_escaped(state);
        page_output_text("</th>");
    }
    page_output_text("</tr>\n");
    for (size_t r = 0; r < table->count; r++) {
        const FleetRow *row = &table->rows[r];
        page_output_text("<tr><td align=\"left\">");
        add_escaped(row->label.text, row->label.length);
        page_output_text("</td>");
        for (size_t i = 0; i < count; i++) {
            page_output_text("<td align=\"right\">");
            add_escaped(row->values[i].text ? row->values[i].text : "", row->values[i].length);
            page_output_text("</td>");
        }
        page_output_text("</tr>\n");
    }
    page_output_text("</table>\n");
}

// The page for a fleet that cannot be listed: STATWELL_PROXIES unset or *.
void write_unnamed_fleet(const PageRequest *request, const char *setting)
{
    write_head(request, default_fleet_operation);
    page_output_text("<P>");
    page_output_text(setting == nullptr ? "STATWELL_PROXIES is not set"
                                        : "STATWELL_PROXIES is *, which allows any proxy but names none");
    page_output_text(", so there is no fleet to show. Name the proxies in the web server's configuration, as "
                     "host:port pairs separated by commas or blanks, for instance "
                     "<CODE>STATWELL_PROXIES=\"proxy1:3128 proxy2:3128\"</CODE>; the page then asks each of "
                     "them for its report at once.</P>\n");
    print_footer(nullptr);
    page_output_flush();
}

// The fleet's page: its head, a note when the list names more proxies
// than a page asks, the table, the sort script and the footer.
void write_fleet_page(const PageRequest *request, FleetProxy *proxies, size_t count, int more,
                      const FleetTable *table, const char *operation)
{
    write_head(request, operation);
    if (more) {
        char note[160];
        snprintf(note, sizeof note, "<P CLASS=\"notice\">STATWELL_PROXIES names more than %d proxies; the page "
                                    "shows the first %d.</P>\n",
                 static_cast<int>(fleet_most_proxies), static_cast<int>(fleet_most_proxies));
        page_output_text(note);
    }
    if (count == 0)
        page_output_text("<P>STATWELL_PROXIES names no proxy that is host:port by its rules.</P>\n");
    else
        write_table(proxies, count, table);
    page_frame_sort_script();
    print_footer(nullptr);
    page_output_flush();
}

}  // namespace

int serve_fleet(const PageRequest *request)
{
    char message[1024];
    if (run_limits_settle(message, sizeof message) != 0) {
        report_error_page(nullptr, status_internal_error, message, nullptr);
        return 1;
    }
    const char *operation = fleet_operation();
    if (operation == nullptr) {
        report_error_page(nullptr, status_internal_error,
                          "STATWELL_FLEET_OPERATION is set but empty, or holds a blank or a control character: it "
                          "names the report that the fleet page asks each proxy for (default info).\n",
                          nullptr);
        return 1;
    }
    const char *setting = proxy_setting();
    if (setting == nullptr || strcmp(setting, "*") == 0) {
        write_unnamed_fleet(request, setting);
        return 0;
    }
    static FleetProxy proxies[fleet_most_proxies];
    int more = 0;
    size_t count = read_fleet(setting, proxies, &more);
    fleet_query(proxies, count, operation);
    FleetTable table;
    fleet_table_start(&table, count);
    for (size_t i = 0; i < count; i++)
        if (proxies[i].cause == fleet_answered)
            fleet_table_read(&table, i, &proxies[i]);
    const ExportWriter *writer = request->format == format_csv    ? &csv_writer
                                 : request->format == format_json ? &json_writer
                                                                  : nullptr;
    if (writer != nullptr)
        export_fleet(writer, proxies, count, &table, operation);
    else
        write_fleet_page(request, proxies, count, more, &table, operation);
    fleet_table_release(&table);
    fleet_release(proxies, count);
    return 0;
}

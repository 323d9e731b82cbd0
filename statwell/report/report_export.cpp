/*
 * Picks the writer for a request's format, prints the export's headers and runs the report through
 * that writer. Each format is a table of functions over one shared ExportRun, most of them made
 * from templates that bind the walk to the format's own member. The start entry has to run before
 * any line, as it sets up both the walk and the writer, and the end entry after the last one.
 */
#include "statwell/report/report_export.h"

#include <cstdio>

#include "common/http_date.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/report/export_prometheus.h"
#include "statwell/report/masked_row.h"
#include "statwell/pages/page_headers.h"
#include "statwell/pages/page_output.h"
#include "statwell/pages/render_menu.h"
#include "statwell/report/render_report.h"

const ExportWriter *report_export_writer(const PageRequest *request)
{
    // Metrics are never a page: a scrape of the menu gives no samples.
    if (request->format == format_prometheus)
        return &prometheus_writer;
    // Tested after the metrics format, so that only CSV and JSON requests for the menu fall back
    // to the page.
    if (menu_operation(request->operation))
        return nullptr;
    return request->format == format_csv ? &csv_writer : request->format == format_json ? &json_writer : nullptr;
}

namespace {

// Appends text to name (used bytes of size) with every byte but letters,
// digits, '-', '_' and a '.' that does not begin it made '_', cut at 64
// bytes; fallback for an empty text. Returns the new used.
size_t append_safe_part(char *name, size_t size, size_t used, const char *text, const char *fallback)
{
    enum { longest_part = 64 };
    if (text[0] == '\0')
        text = fallback;
    size_t part = 0;
    // One byte of size is kept for the NUL, so used must be below size on entry and still is on
    // return; the next part can then be appended without a check, even when this one was cut.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
         *p != '\0' && part < longest_part && used + 1 < size; p++, part++) {
        // The dot depends on its place in this part, not in the whole name: ".a.b" becomes "_a.b".
        // A UTF-8 letter of two bytes becomes two underscores.
        int kept = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                   *p == '_' || (*p == '.' && part > 0);
        name[used++] = kept ? static_cast<char>(*p) : '_';
    }
    name[used] = '\0';
    return used;
}

}  // namespace

void report_export_file_name(char *name, size_t size, const PageRequest *request, long long when, const char *extension)
{
    // Holds any 32-bit int: at most 11 characters and the NUL.
    char port[16];
    snprintf(port, sizeof port, "%d", port_or_default(request->port));
    size_t used = 0;
    name[0] = '\0';
    // A null host is passed as an empty text, so both give "proxy".
    used = append_safe_part(name, size, used, request->host ? request->host : "", "proxy");
    used = append_safe_part(name, size, used, "_", "_");
    used = append_safe_part(name, size, used, port, "0");
    used = append_safe_part(name, size, used, "_", "_");
    used = append_safe_part(name, size, used, request->operation, "report");
    used = append_safe_part(name, size, used, "_", "_");
    used = append_safe_part(name, size, used, format_iso_basic_time(static_cast<time_t>(when)), "time");
    // The extension skips the filter and is cut by snprintf, which has at least one byte left
    // here.
    snprintf(name + used, size - used, ".%s", extension);
}

void report_export_headers(const ExportWriter *writer, const PageRequest *request)
{
    printf("Content-Type: %s\r\n", writer->content_type);
    // Metrics have no extension and so get no attachment header.
    if (writer->extension != nullptr) {
        // Even three parts of 64 bytes, an 11-byte port, three separators and ".json" come to 211
        // bytes and the NUL.
        char name[256];
        report_export_file_name(name, sizeof name, request, start_time, writer->extension);
        // The filter leaves no quote and no line end in the parts, so the name cannot end the
        // quoted value early.
        printf("Content-Disposition: attachment; filename=\"%s\"\r\n", name);
    }
    print_page_headers();
}

namespace {

// The walk of a line, by either tier, and of the spool, with the writer
// that member names: one of each for every format.
template <typename Writer, Writer ExportRun::*member>
size_t run_line(ExportRun *run, const char *text, size_t available)
{
    return report_walk_line(&run->walk, &(run->*member), text, available);
}

template <typename Writer, Writer ExportRun::*member>
size_t run_line_plain(ExportRun *run, const char *text, size_t available)
{
    return report_walk_plain(&run->walk, &(run->*member), text, available);
}

template <typename Writer, Writer ExportRun::*member>
void run_lines(ExportRun *run, LineReader *spool)
{
    // The whole loop lies behind one indirect call, instead of one call through the table for each
    // line.
    report_export_lines(&run->walk, &(run->*member), spool);
}

void csv_run_start(ExportRun *run, const char *)
{
    report_walk_start(&run->walk);
    csv_start(&run->csv);
}

// Empty but needed, as report_export calls end for every format without a null check.
void csv_run_end(ExportRun *) {}

void json_run_start(ExportRun *run, const char *report)
{
    report_walk_start(&run->walk);
    json_start(&run->json, report);
}

void json_run_end(ExportRun *run)
{
    json_end(&run->json);
}

void prometheus_run_start(ExportRun *run, const char *report)
{
    report_walk_start(&run->walk);
    // The state has to be in place before prometheus_start is handed the writer that points to it.
    run->prometheus.state = static_cast<PrometheusState *>(xmalloc(sizeof(PrometheusState)));
    prometheus_start(&run->prometheus, report);
}

void prometheus_run_end(ExportRun *run)
{
    // The writer is ended while its state is still allocated; the release comes after, and the
    // pointer is cleared so that it does not dangle.
    prometheus_end(&run->prometheus);
    xrelease(run->prometheus.state);
    run->prometheus.state = nullptr;
}

}  // namespace

// The entries are matched by position: line and line_plain have the same type, so swapping them
// would still compile. The extern declarations in the header make these const objects visible to
// other sources.
const ExportWriter csv_writer = {"text/csv; charset=utf-8",
                                 "csv",
                                 csv_run_start,
                                 run_line<CsvWriter, &ExportRun::csv>,
                                 run_line_plain<CsvWriter, &ExportRun::csv>,
                                 run_lines<CsvWriter, &ExportRun::csv>,
                                 csv_run_end};
const ExportWriter json_writer = {"application/json; charset=utf-8",
                                  "json",
                                  json_run_start,
                                  run_line<JsonWriter, &ExportRun::json>,
                                  run_line_plain<JsonWriter, &ExportRun::json>,
                                  run_lines<JsonWriter, &ExportRun::json>,
                                  json_run_end};
const ExportWriter prometheus_writer = {prometheus_content_type,
                                        nullptr,
                                        prometheus_run_start,
                                        run_line<PrometheusWriter, &ExportRun::prometheus>,
                                        run_line_plain<PrometheusWriter, &ExportRun::prometheus>,
                                        run_lines<PrometheusWriter, &ExportRun::prometheus>,
                                        prometheus_run_end};

void report_export(LineReader *spool, const ExportWriter *writer, const PageRequest *request)
{
    // Start sets up the walk and only the chosen format's writer, so the other writers in the run
    // must not be used.
    ExportRun run;
    writer->start(&run, request->operation);
    writer->lines(&run, spool);
    writer->end(&run);
    // Flushed after end, so that whatever end still adds goes out too.
    page_output_flush();
}

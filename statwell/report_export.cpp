#include "statwell/report_export.h"

#include <cstdio>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/export_prometheus.h"
#include "statwell/masked_row.h"
#include "statwell/page_headers.h"
#include "statwell/page_output.h"
#include "statwell/render_menu.h"
#include "statwell/render_report.h"

const ExportWriter *report_export_writer(const PageRequest *request)
{
    // Metrics are never a page: a scrape of the menu gives no samples.
    if (request->format == format_prometheus)
        return &prometheus_writer;
    if (menu_operation(request->operation))
        return nullptr;
    return request->format == format_csv ? &csv_writer : request->format == format_json ? &json_writer : nullptr;
}

void report_export_file_name(char *name, size_t size, const char *operation, const char *extension)
{
    enum { longest_stem = 64 };
    char stem[longest_stem + 1];
    size_t used = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(operation); *p != '\0' && used < longest_stem;
         p++) {
        int kept = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                   *p == '_' || (*p == '.' && used > 0);
        stem[used++] = kept ? static_cast<char>(*p) : '_';
    }
    stem[used] = '\0';
    snprintf(name, size, "%s.%s", used > 0 ? stem : "report", extension);
}

void report_export_headers(const ExportWriter *writer, const PageRequest *request)
{
    printf("Content-Type: %s\r\n", writer->content_type);
    if (writer->extension != nullptr) {
        char name[128];
        report_export_file_name(name, sizeof name, request->operation, writer->extension);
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
    report_export_lines(&run->walk, &(run->*member), spool);
}

void csv_run_start(ExportRun *run, const char *)
{
    report_walk_start(&run->walk);
    csv_start(&run->csv);
}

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
    run->prometheus.state = static_cast<PrometheusState *>(xmalloc(sizeof(PrometheusState)));
    prometheus_start(&run->prometheus, report);
}

void prometheus_run_end(ExportRun *run)
{
    prometheus_end(&run->prometheus);
    xrelease(run->prometheus.state);
    run->prometheus.state = nullptr;
}

}  // namespace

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
const ExportWriter prometheus_writer = {"text/plain; version=0.0.4; charset=utf-8",
                                        nullptr,
                                        prometheus_run_start,
                                        run_line<PrometheusWriter, &ExportRun::prometheus>,
                                        run_line_plain<PrometheusWriter, &ExportRun::prometheus>,
                                        run_lines<PrometheusWriter, &ExportRun::prometheus>,
                                        prometheus_run_end};

void report_export(LineReader *spool, const ExportWriter *writer, const PageRequest *request)
{
    ExportRun run;
    writer->start(&run, request->operation);
    writer->lines(&run, spool);
    writer->end(&run);
    page_output_flush();
}

// A report exported as CSV, JSON or metrics instead of an HTML page: the same
// spool read in one pass by the same report walk as the page's
// (report_walk.h), its fast tier and its table state included, with the
// writer of the format.
#ifndef STATWELL_REPORT_EXPORT_H
#define STATWELL_REPORT_EXPORT_H

#include <cstddef>

#include "statwell/report/export_csv.h"
#include "statwell/report/export_json.h"
#include "statwell/report/export_prometheus.h"
#include "statwell/reply/line_reader.h"
#include "statwell/report/render_report.h"
#include "statwell/report/report_walk.h"
#include "statwell/statwell.h"

// The run of one export: the report's walk and the writer of each format,
// of which the export's own is used.
struct ExportRun {
    ReportWalk walk;
    CsvWriter csv;
    JsonWriter json;
    PrometheusWriter prometheus;  // its state on the heap while the run lasts
};

// An export's format: its writer (export_csv.h, export_json.h) through the
// report walk (report_walk.h).
struct ExportWriter {
    const char *content_type;  // "text/csv; charset=utf-8"
    const char *extension;     // of the file name: "csv"; null: no download
    // Starts the run: the walk, and the report's opening, report the
    // operation's name.
    void (*start)(ExportRun *run, const char *report);
    // Exports the line at the start of text, which holds available bytes
    // and a terminator after them, by report_walk_line (line) or by the
    // plain rules (line_plain); returns the line's length. For lines
    // taken straight from a line reader's view (line_reader.h).
    size_t (*line)(ExportRun *run, const char *text, size_t available);
    size_t (*line_plain)(ExportRun *run, const char *text, size_t available);
    // Exports every line the spool holds by report_walk_line.
    void (*lines)(ExportRun *run, LineReader *spool);
    // The report has ended; what the run held is released.
    void (*end)(ExportRun *run);
};

extern const ExportWriter csv_writer;
extern const ExportWriter json_writer;
extern const ExportWriter prometheus_writer;

// The writer a request asks for with its format, or null for an HTML
// page: the menu is always a page.
const ExportWriter *report_export_writer(const PageRequest *request);

// Writes to standard output the header lines of an export after its
// "Status:" line: its content type, "Content-Disposition: attachment" with
// the file name (report_export_file_name), and statwell's page headers.
void report_export_headers(const ExportWriter *writer, const PageRequest *request);

// The file name of an export into name (size bytes):
// HOST_PORT_OPERATION_YYYYMMDDTHHMMSSZ, the request's proxy and operation
// and the time when (UTC), then '.' and the extension. In the host and the
// operation every byte but letters, digits, '-', '_' and a '.' that does
// not begin it is made '_', and each is cut at 64 bytes ("report" for an
// empty operation). Cut at size, which 256 bytes always fits.
void report_export_file_name(char *name, size_t size, const PageRequest *request, long long when,
                             const char *extension);

// Exports the report's body lines from the spool through the writer, into
// the page's output buffer (page_output.h), which it flushes.
void report_export(LineReader *spool, const ExportWriter *writer, const PageRequest *request);


// Walks every line the spool holds with the writer, the quickest way: the
// loop of an export's lines, made for each writer.
template <typename Writer>
void report_export_lines(ReportWalk *walk, Writer *writer, LineReader *spool)
{
    size_t available = 0;
    const char *view;
    while ((view = line_reader_view(spool, reply_line_size, &available)) != nullptr)
        line_reader_skip(spool, report_walk_line(walk, writer, view, available));
}

#endif

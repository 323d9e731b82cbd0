// A report exported as CSV or JSON instead of an HTML page: the same
// spool read in one pass, each line cut into cells by the table rules
// (report_cells.h, with the HTML page's fast tier, masked_row.h, for the
// rows it takes), its header rows decided by the same table state as the
// HTML table's, then handed to a writer of the format.
#ifndef STATWELL_REPORT_EXPORT_H
#define STATWELL_REPORT_EXPORT_H

#include <cstddef>

#include "statwell/line_reader.h"
#include "statwell/report_cells.h"
#include "statwell/statwell.h"

// A writer of one format, over the cells of each row. Every text it is
// handed lies in the spool's view and is not terminated.
struct ExportWriter {
    const char *content_type;  // "text/csv; charset=utf-8"
    const char *extension;     // of the file name: "csv"
    // The report begins; report is the operation's name.
    void (*start)(const char *report);
    // A table row of count cells; opens_table when it is the first row of
    // a table, header when it is a header row.
    void (*row)(const ReportCell *cells, size_t count, int opens_table, int header);
    // A text line of length bytes, its line end taken off.
    void (*text)(const char *line, size_t length);
    // The report has ended.
    void (*end)(void);
};

extern const ExportWriter csv_writer;   // export_csv.cpp
extern const ExportWriter json_writer;  // export_json.cpp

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

// Exports the line at the start of text, which holds available bytes and a
// terminator after them, through the writer, counting it into the
// report's tables; returns the line's length as render_report_next takes
// it. For lines taken straight from a line reader's view (line_reader.h).
// The quickest way the target offers.
size_t report_export_line(const char *text, size_t available, const ExportWriter *writer, ReportTable *table);

// The same by the plain rules alone: the reference that
// report_export_line must agree with byte for byte.
size_t report_export_line_plain(const char *text, size_t available, const ExportWriter *writer, ReportTable *table);

// Exports the report's body lines from the spool through the writer, into
// the page's output buffer (page_output.h), which it flushes.
void report_export(LineReader *spool, const ExportWriter *writer, const PageRequest *request);

#endif

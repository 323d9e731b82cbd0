// Reports as CSV (RFC 4180): each table of the report one CSV table, an
// empty line between two; lines ended by CRLF; a field in double quotes
// when it holds a quote (doubled), a comma, a CR or a LF. A cell that
// spans columns is followed by an empty field for each column more, so
// that the columns stay in line. Text lines have no place in CSV and are
// left out.
#include <cstring>

#include "statwell/page_output.h"
#include "statwell/report_export.h"

// Whether a table was written before: the next one is set off by an empty
// line.
static int tables_written = 0;

static void csv_start(const char *)
{
    tables_written = 0;
}

// Adds one field.
static void add_field(const char *text, size_t length)
{
    int quoted = 0;
    for (size_t i = 0; i < length && !quoted; i++)
        quoted = text[i] == '"' || text[i] == ',' || text[i] == '\r' || text[i] == '\n';
    if (!quoted) {
        page_output_bytes(text, length);
        return;
    }
    page_output_bytes("\"", 1);
    for (const char *quote; (quote = static_cast<const char *>(memchr(text, '"', length))) != nullptr;) {
        size_t through = static_cast<size_t>(quote - text) + 1;
        page_output_bytes(text, through);
        page_output_bytes("\"", 1);
        text += through;
        length -= through;
    }
    page_output_bytes(text, length);
    page_output_bytes("\"", 1);
}

static void csv_row(const ReportCell *cells, size_t count, int opens_table, int)
{
    if (opens_table && tables_written++ > 0)
        page_output_bytes("\r\n", 2);
    for (size_t i = 0; i < count; i++) {
        if (i > 0)
            page_output_bytes(",", 1);
        add_field(cells[i].text, cells[i].length);
        for (unsigned int more = 1; more < cells[i].span; more++)
            page_output_bytes(",", 1);
    }
    page_output_bytes("\r\n", 2);
}

static void csv_text(const char *, size_t) {}

static void csv_end(void) {}

const ExportWriter csv_writer = {"text/csv; charset=utf-8", "csv", csv_start, csv_row, csv_text, csv_end};

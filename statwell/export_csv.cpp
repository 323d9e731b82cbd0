// Reports as CSV (RFC 4180): each table of the report one CSV table, an
// empty line between two; lines ended by CRLF; a field in double quotes
// when it holds a quote (doubled), a comma, a CR or a LF. A cell that
// spans columns is followed by an empty field for each column more, so
// that the columns stay in line. Text lines have no place in CSV and are
// left out.
#include <cstring>

#include "statwell/page_output.h"
#include "statwell/render_report.h"
#include "statwell/report_export.h"

namespace {

// The most one row's output takes, built in place in the page's output
// buffer: a row's cells hold at most reply_line_size - 1 bytes, each at
// most doubled, and each cell gets two quotes, a comma for each column it
// spans, and the row its CRLF.
enum { csv_row_size = 2 * reply_line_size + 3 * reply_line_size + 2 };

// Whether a field holding the byte must be quoted.
struct QuotedBytes {
    unsigned char of[256];
};

constexpr QuotedBytes quoted_bytes(void)
{
    QuotedBytes bytes{};
    bytes.of[static_cast<unsigned char>('"')] = 1;
    bytes.of[static_cast<unsigned char>(',')] = 1;
    bytes.of[static_cast<unsigned char>('\r')] = 1;
    bytes.of[static_cast<unsigned char>('\n')] = 1;
    return bytes;
}

constexpr QuotedBytes quoted = quoted_bytes();

// Whether a table was written before: the next one is set off by an empty
// line.
int tables_written = 0;

void csv_start(const char *)
{
    tables_written = 0;
}

// Puts one field at out; returns the bytes put.
size_t put_field(char *out, const char *text, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t i = 0;
    while (i < length && !quoted.of[p[i]])
        i++;
    if (i == length) {
        memcpy(out, text, length);
        return length;
    }
    size_t n = 0;
    out[n++] = '"';
    for (i = 0; i < length; i++) {
        out[n++] = text[i];
        if (text[i] == '"')
            out[n++] = '"';
    }
    out[n++] = '"';
    return n;
}

void csv_row(const ReportCell *cells, size_t count, int opens_table, int)
{
    if (opens_table && tables_written++ > 0)
        page_output_bytes("\r\n", 2);
    char *row_text = page_output_room(csv_row_size);
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        if (i > 0)
            row_text[n++] = ',';
        // A cell of numeric_chars alone needs no quotes (report_cells.h).
        if (cells[i].seen & not_numeric) {
            n += put_field(row_text + n, cells[i].text, cells[i].length);
        } else {
            memcpy(row_text + n, cells[i].text, cells[i].length);
            n += cells[i].length;
        }
        for (unsigned int more = 1; more < cells[i].span; more++)
            row_text[n++] = ',';
    }
    row_text[n++] = '\r';
    row_text[n++] = '\n';
    page_output_add(n);
}

void csv_text(const char *, size_t) {}

void csv_end(void) {}

}  // namespace

const ExportWriter csv_writer = {"text/csv; charset=utf-8", "csv", csv_start, csv_row, csv_text, csv_end};

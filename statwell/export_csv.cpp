#include "statwell/export_csv.h"

#include <cstring>

#include "statwell/export_padding.h"
#include "statwell/page_output.h"
#include "statwell/render_report.h"
#include "statwell/utf8_text.h"

namespace {

// The most one row's output takes, built in place in the page's output
// buffer: a row's cells hold at most reply_line_size - 1 bytes, and a row
// has at most reply_line_size / 2 cells (every cell but the last takes at
// least one byte and the tab after it); each cell's field at most
// csv_field_size, a comma for each column it spans, and the row its CRLF.
enum { csv_row_size = 3 * reply_line_size + 3 * (reply_line_size / 2 + 1) + reply_line_size + 2 };

// What a byte asks of a field that holds it: quotes, or a check of its
// UTF-8.
enum CsvByte { csv_quoted = 1, csv_high = 2 };

struct CsvBytes {
    unsigned char of[256];
};

constexpr CsvBytes csv_bytes_table(void)
{
    CsvBytes bytes{};
    bytes.of[static_cast<unsigned char>('"')] = csv_quoted;
    bytes.of[static_cast<unsigned char>(',')] = csv_quoted;
    bytes.of[static_cast<unsigned char>('\r')] = csv_quoted;
    bytes.of[static_cast<unsigned char>('\n')] = csv_quoted;
    return bytes;
}

constexpr CsvBytes csv_bytes = csv_bytes_table();

// Puts the text, quoted when quoted, its bytes checked as UTF-8 when high,
// after the leading '\'' when guarded.
size_t put_field_slowly(char *out, const char *text, size_t length, int quoted, int high, int guarded)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    size_t n = 0;
    if (quoted)
        out[n++] = '"';
    if (guarded)
        out[n++] = '\'';
    while (p < end) {
        if (*p < 0x80 || !high) {
            out[n++] = static_cast<char>(*p);
            if (*p++ == '"')
                out[n++] = '"';
            continue;
        }
        int valid = 0;
        size_t size = utf8_sequence(p, static_cast<size_t>(end - p), &valid);
        if (valid)
            memcpy(out + n, p, size);
        else
            memcpy(out + n, utf8_replacement, utf8_replacement_length);
        n += valid ? size : static_cast<size_t>(utf8_replacement_length);
        p += size;
    }
    if (quoted)
        out[n++] = '"';
    return n;
}

}  // namespace

size_t csv_put_field(char *out, const char *text, size_t length, unsigned int seen)
{
    int guarded = 0;
    unsigned int asks = 0;
    // A cell of numeric_chars alone holds no byte that asks for anything
    // (report_cells.h).
    if (seen & not_numeric) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
        for (size_t i = 0; i < length; i++)
            asks |= csv_bytes.of[p[i]];
    }
    if (asks == 0 && !guarded) {
        memcpy(out, text, length);
        return length;
    }
    return put_field_slowly(out, text, length, (asks & csv_quoted) != 0, (asks & csv_high) != 0, guarded);
}

void csv_start(CsvWriter *writer)
{
    writer->tables_written = 0;
}

void report_write_row_open(CsvWriter *writer, const char *, size_t, int opens_table, int)
{
    if (opens_table && writer->tables_written++ > 0)
        page_output_bytes("\r\n", 2);
    writer->out = page_output_room(csv_row_size);
    writer->used = 0;
}

// Each field is followed by a comma for each column it spans; the row's
// last comma gives way to its CRLF.
void report_write_cell(CsvWriter *writer, const ReportCell *cell)
{
    char *out = writer->out;
    size_t used = writer->used + csv_put_field(out + writer->used, cell->text, cell->length, cell->seen);
    used += export_span_padding(out + used, cell->span, ",", 1);
    out[used++] = ',';
    writer->used = used;
}

void report_write_row_close(CsvWriter *writer, const ReportCell *)
{
    memcpy(writer->out + writer->used - 1, "\r\n", 2);
    page_output_add(writer->used + 1);
}

void report_write_text(CsvWriter *, const char *, size_t, int) {}

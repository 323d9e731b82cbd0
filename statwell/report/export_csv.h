// The CSV export's writer for the report walk (report_walk.h): each table
// of the report one CSV table (RFC 4180), an empty line between two; lines
// ended by CRLF; a field in double quotes when it holds a quote (doubled),
// a comma, a CR or a LF. A cell that spans columns is followed by an empty
// field for each column more, so that the columns stay in line. Text lines
// have no place in CSV and are left out. Bytes that are not well-formed
// UTF-8 become U+FFFD (utf8_text.h), since the export declares UTF-8. A
// field that a spreadsheet would read as a formula (it begins with '=',
// '+', '-', '@', a tab or a CR) gets a leading '\'' unless it is a plain
// number (csv_plain_number), so that opening the export computes nothing.
#ifndef STATWELL_EXPORT_CSV_H
#define STATWELL_EXPORT_CSV_H

#include <cstddef>
#include <cstring>

#include "statwell/report/byte_masks.h"
#include "statwell/report/export_padding.h"
#include "statwell/pages/page_output.h"
#include "statwell/report/render_report.h"
#include "statwell/report/report_cells.h"

// The CSV writer's record.
struct CsvWriter {
    char *out;             // the row being built, in the page output's room
    size_t used;           // of the row's bytes
    const char *readable;  // the end of the line's view, its terminator included
    int tables_written;    // the next table is set off by an empty line
};

// The most one row's output takes, built in place in the page's output
// buffer: a row's cells hold at most reply_line_size - 1 bytes, and a row
// has at most reply_line_size / 2 cells (every cell but the last takes at
// least one byte and the tab after it); each cell's field at most
// csv_field_size, a comma for each column it spans, the row its CRLF, and
// byte_masks_step bytes for a short field's whole move.
enum { csv_row_size = 3 * reply_line_size + 3 * (reply_line_size / 2 + 1) + reply_line_size + 2 + byte_masks_step };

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
    for (int c = 0x80; c < 0x100; c++)
        bytes.of[c] = csv_high;
    return bytes;
}

inline constexpr CsvBytes csv_bytes = csv_bytes_table();

// Whether a field that begins with the byte may be read as a formula.
inline int csv_formula_start(char first)
{
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

// Whether the text (length bytes) is a plain number: an optional sign,
// one digit or more, and optionally a point and one digit or more. A
// looser number ("+1-1", "1e5") may be a formula.
int csv_plain_number(const char *text, size_t length);

// The most bytes csv_put_field puts for a text of length bytes: each byte
// at most three (U+FFFD for one byte), the quotes and the leading '\''.
constexpr size_t csv_field_size(size_t length)
{
    return 3 * length + 3;
}

// Puts the text (length bytes, of the byte classes seen) as one CSV field
// at out by every rule above; returns the bytes put.
size_t csv_put_field(char *out, const char *text, size_t length, unsigned int seen);

// Starts the export: no table written.
void csv_start(CsvWriter *writer);

// A row begins, in room of csv_row_size; an empty line before a table
// but the first.
inline void report_write_row_open(CsvWriter *writer, const char *line, size_t available, int opens_table, int)
{
    if (opens_table && writer->tables_written++ > 0)
        page_output_bytes("\r\n", 2);
    writer->out = page_output_room(csv_row_size);
    writer->used = 0;
    writer->readable = line + available + 1;
}

// Each field is followed by a comma for each column it spans; the row's
// last comma gives way to its CRLF. A field that asks for nothing is
// copied as it stands, a short one by one move of byte_masks_step bytes
// where the view
// holds them, which may write past what it counts: the next piece writes
// over it.
__attribute__((always_inline)) inline void report_write_cell(CsvWriter *writer, const ReportCell *cell)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cell->text);
    size_t length = cell->length;
    unsigned int asks = length > 0 && csv_formula_start(cell->text[0]);
    // A cell of numeric_chars alone holds none of the bytes that ask for
    // quotes or a check (report_cells.h). A short one without white space
    // (so without a CR; a LF ends a cell) is asked about its quotes,
    // commas and high bytes at once.
    const int whole_move = length <= byte_masks_step && writer->readable - cell->text >= byte_masks_step;
    if ((cell->seen & (not_numeric | blank)) == not_numeric && whole_move)
        asks |= static_cast<unsigned int>(byte_masks_short_any(p, length, '"', ',', 0));
    else if (cell->seen & not_numeric)
        for (size_t i = 0; i < length; i++)
            asks |= csv_bytes.of[p[i]];
    char *out = writer->out;
    size_t used = writer->used;
    if (asks != 0) {
        used += csv_put_field(out + used, cell->text, length, cell->seen);
    } else {
        if (whole_move)
            memcpy(out + used, cell->text, byte_masks_step);
        else
            memcpy(out + used, cell->text, length);
        used += length;
    }
    used += export_span_padding(out + used, cell->span, ",", 1);
    out[used++] = ',';
    writer->used = used;
}

inline void report_write_row_close(CsvWriter *writer, const ReportCell *)
{
    memcpy(writer->out + writer->used - 1, "\r\n", 2);
    page_output_add(writer->used + 1);
}

// A fast-tier row (masked_row.h) is put whole when none of its cells asks
// for quotes, a look at its UTF-8 or a guard against a formula: its bytes
// with each tab made a comma, then CRLF, as the cells' way would put them
// (a fast-tier row's cells span one column and need no trimming). A '+'
// or '-' that begins a cell leaves the row to the cells' way, which tells
// a plain number from a formula.
inline int report_write_row_whole(CsvWriter *writer, const char *line, const ByteMasks *masks)
{
    static const unsigned char quoted[4] = {',', '"', '\r', '\n'};
    static const unsigned char formula[4] = {'=', '+', '-', '@'};
    const unsigned char *text = reinterpret_cast<const unsigned char *>(line);
    unsigned int end = static_cast<unsigned int>(__builtin_ctzll(masks->row_end));
    uint64_t starts = (masks->tab << 1 | 1) & ((uint64_t{1} << end) - 1);
    if (byte_masks_any(text, end, quoted, 0) != 0 || (byte_masks_any(text, end, formula, 0) & starts) != 0)
        return 0;
    char *out = writer->out + writer->used;
    byte_masks_copy_tabs_as(out, text, end, ',');
    memcpy(out + end, "\r\n", 2);
    page_output_add(writer->used + end + 2);
    return 1;
}

// Text lines are left out.
inline void report_write_text(CsvWriter *, const char *, size_t, int) {}

#endif

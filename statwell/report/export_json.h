// The JSON export's writer for the report walk (report_walk.h): the report
// as one JSON document (RFC 8259), written as the report is read:
//   {"report": "OPERATION", "parts": [PART, ...]}
// in the report's order, each PART either a run of text lines
//   {"text": ["LINE", ...]}
// or a table
//   {"header": [ROW, ...], "rows": [ROW, ...]}
// whose header rows (none, one, or more in a chain) are those the HTML
// table shows as header rows. A ROW is an array of cell texts; a cell that
// spans columns is followed by an empty text for each column more, so that
// the columns stay in line. Texts are the report's UTF-8; a byte that is
// not part of a well-formed UTF-8 sequence becomes U+FFFD (utf8_text.h).
#ifndef STATWELL_EXPORT_JSON_H
#define STATWELL_EXPORT_JSON_H

#include <cstddef>
#include <cstring>

#include "statwell/report/byte_masks.h"
#include "statwell/report/export_padding.h"
#include "statwell/report/masked_row.h"
#include "statwell/pages/page_output.h"
#include "statwell/report/render_report.h"
#include "statwell/report/report_cells.h"

// What the document holds open: nothing yet, a run of text lines, a
// table's header rows, a table's other rows.
enum JsonPart { no_part, text_part, header_part, rows_part };

// The JSON writer's record.
struct JsonWriter {
    char *out;             // the row being built, in the page output's room
    size_t used;           // of the row's bytes
    const char *readable;  // the end of the line's view, its terminator included
    JsonPart open_part;  // what the document holds open
    int parts_written;   // parts begun so far
    int items_written;   // items of the open part's array so far
};

// Starts the document of the report named report.
void json_start(JsonWriter *writer, const char *report);

// Ends the document.
void json_end(JsonWriter *writer);

// The most one row's or line's output takes, built in place in the page's
// output buffer: at most reply_line_size - 1 bytes of text, each at most
// six bytes written (\u00XX), two quotes and a comma for each column, the
// brackets, and byte_masks_step bytes for a short text's whole move.
enum { json_row_size = 6 * reply_line_size + 3 * reply_line_size + 8 + byte_masks_step };

// The bytes that stand in a JSON string as they are: printable ASCII but
// the quote and the backslash.
struct JsonPlainBytes {
    unsigned char of[256];
};

constexpr JsonPlainBytes json_plain_bytes_table(void)
{
    JsonPlainBytes bytes{};
    for (int c = 0x20; c < 0x80; c++)
        bytes.of[c] = c != '"' && c != '\\';
    return bytes;
}

inline constexpr JsonPlainBytes json_plain_bytes = json_plain_bytes_table();

// Puts text (length bytes) as a JSON string at out, escaped, with U+FFFD
// for bytes that are not well-formed UTF-8; returns the bytes put.
size_t json_put_string(char *out, const char *text, size_t length);

// Writes what a row asks of the document's parts before it: a table's
// opening when it opens one, the end of the header rows before the first
// other row.
void json_row_parts(JsonWriter *writer, int opens_table, int header);

// A row begins, in room of json_row_size.
inline void report_write_row_open(JsonWriter *writer, const char *line, size_t available, int opens_table, int header)
{
    if (opens_table || (!header && writer->open_part == header_part))
        json_row_parts(writer, opens_table, header);
    char *out = page_output_room(json_row_size);
    size_t n = 0;
    if (writer->items_written++ > 0)
        out[n++] = ',';
    out[n++] = '[';
    writer->out = out;
    writer->used = n;
    writer->readable = line + available + 1;
}

// Each cell's text is followed by an empty text for each column more it
// spans, and a comma; the row's last comma gives way to its bracket. A
// text that needs no escape is copied as it stands, a short one by one
// move of byte_masks_step bytes where the view holds them, which may write past what
// it counts: the next piece writes over it.
__attribute__((always_inline)) inline void report_write_cell(JsonWriter *writer, const ReportCell *cell)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(cell->text);
    size_t length = cell->length;
    int plain = 1;
    // A cell of numeric_chars alone needs no escape (report_cells.h); a
    // short one is asked about every byte that does at once.
    const int whole_move = length <= byte_masks_step && writer->readable - cell->text >= byte_masks_step;
    if ((cell->seen & not_numeric) && whole_move)
        plain = !byte_masks_short_any(p, length, '"', '\\', 1);
    else if (cell->seen & not_numeric)
        for (size_t i = 0; i < length; i++)
            plain &= json_plain_bytes.of[p[i]];
    char *out = writer->out;
    size_t n = writer->used;
    if (!plain) {
        n += json_put_string(out + n, cell->text, length);
    } else {
        out[n++] = '"';
        if (whole_move)
            memcpy(out + n, cell->text, byte_masks_step);
        else
            memcpy(out + n, cell->text, length);
        n += length;
        out[n++] = '"';
    }
    n += export_span_padding(out + n, cell->span, ",\"\"", 3);
    out[n++] = ',';
    writer->used = n;
}

inline void report_write_row_close(JsonWriter *writer, const ReportCell *)
{
    writer->out[writer->used - 1] = ']';
    page_output_add(writer->used);
}

// A fast-tier row (masked_row.h) whose bytes need no escape is put in one
// go: each cell's text in quotes, by one move of byte_masks_step bytes
// where the masks' view holds them, as the cells' way would put it (a
// fast-tier row's cells span one column and need no trimming).
inline int report_write_row_whole(JsonWriter *writer, const char *line, const ByteMasks *masks)
{
    static const unsigned char escaped[4] = {'"', '\\', '"', '\\'};
    unsigned int end = static_cast<unsigned int>(__builtin_ctzll(masks->row_end));
    if ((byte_masks_any(reinterpret_cast<const unsigned char *>(line), end, escaped, 1) & ~masks->tab) != 0)
        return 0;
    char *out = writer->out;
    size_t n = writer->used;
    uint64_t stops = masked_row_stops(masks);
    unsigned int start = 0;
    do {
        unsigned int stop = static_cast<unsigned int>(__builtin_ctzll(stops));
        stops &= stops - 1;
        out[n++] = '"';
        n += masked_row_copy_cell(out + n, line, start, stop);
        memcpy(out + n, "\",", 2);
        n += 2;
        start = stop + 1;
    } while (stops != 0);
    out[n - 1] = ']';
    page_output_add(n);
    return 1;
}

// A text line: a string of a run of text lines.
void report_write_text(JsonWriter *writer, const char *line, size_t length, int closes_table);

#endif

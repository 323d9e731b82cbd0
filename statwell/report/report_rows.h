// Report lines as HTML into the page's output buffer (page_output.h): a
// table row and its cells, a text line. The HTML page's writer for the
// report walk (report_walk.h), for its plain reference and its fast tier
// alike.
#ifndef STATWELL_REPORT_ROWS_H
#define STATWELL_REPORT_ROWS_H

#include <cstddef>
#include <cstring>

#include "statwell/pages/html_escape.h"
#include "statwell/pages/page_output.h"
#include "statwell/report/masked_row.h"
#include "statwell/report/piece_buffer.h"
#include "statwell/report/render_report.h"
#include "statwell/report/report_cells.h"

static_assert(static_cast<int>(reply_line_size) <= static_cast<int>(page_output_largest_room),
              "one line's output fits the output buffer's room");

// The closing tags of a cell and of a row.
enum { report_cell_close_length = 5, report_row_close_length = 6 };

// A table row being written: the HTML writer's record.
struct ReportRow {
    PieceBuffer piece;     // in the page output's room, one line's output at most
    int header;            // a header row: "th" cells, centred
    const char *readable;  // the end of the line's view, its terminator included
};

// Opens the row of the table line at line (available bytes, terminated)
// in the page output's room: the table's opening when it opens one, then
// "<tr>"; header rows have "th" cells. Inline, as are the cells and the
// row's end: a call per row is a large part of a short row's cost.
inline void report_write_row_open(ReportRow *row, const char *line, size_t available, int opens_table, int header)
{
    piece_start(&row->piece, page_output_room(reply_line_size), reply_line_size);
    row->readable = line + available + 1;
    if (opens_table)
        piece_literal(&row->piece, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
    row->header = header;
    piece_literal(&row->piece, "<tr>");
    piece_keep(&row->piece, report_row_close_length);
}

// Closes the row and adds it to the page.
inline void report_write_row_close(ReportRow *row, const ReportCell *)
{
    piece_close(&row->piece, "</tr>\n", report_row_close_length);
    page_output_add(row->piece.used);
}

// Adds the text line of length bytes, closing the table open before it
// when closes_table is set. A NUL ends the line's text; the line keeps its
// line end.
void report_write_text(ReportRow *row, const char *line, size_t length, int closes_table);

// Copies text to at, unterminated; returns its length. The caller has
// made room for it.
constexpr size_t report_put_text(char *at, const char *text)
{
    size_t length = 0;
    for (; text[length] != '\0'; length++)
        at[length] = text[length];
    return length;
}

// The size of the longest opening tag: a header cell of the widest span.
enum { report_cell_tag_size = sizeof "<th colspan=4294967295 align=\"center\">" };

struct CellTag {
    char text[report_cell_tag_size];
    size_t length;
};

// The kinds of cell, which decide the tag's name and alignment.
enum CellKind { header_cell = 0, numeric_cell = 1, text_cell = 2 };

// The opening tag of a cell: its one spelling for every kind and span.
constexpr CellTag report_cell_tag(CellKind kind, unsigned int span)
{
    CellTag tag{};
    const char *const alignments[] = {"center", "right", "left"};
    char digits[10] = {};
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + span % 10);
        span /= 10;
    } while (span != 0);
    size_t n = report_put_text(tag.text, kind == header_cell ? "<th colspan=" : "<td colspan=");
    while (count > 0)
        tag.text[n++] = digits[--count];
    n += report_put_text(tag.text + n, " align=\"");
    n += report_put_text(tag.text + n, alignments[kind]);
    n += report_put_text(tag.text + n, "\">");
    tag.length = n;
    return tag;
}

// One-column cells, by far the most common, take their tags ready made.
inline constexpr CellTag report_one_column_tags[] = {report_cell_tag(header_cell, 1), report_cell_tag(numeric_cell, 1),
                                                     report_cell_tag(text_cell, 1)};

// Adds a cell to the row: its opening tag, whole or not at all, with room
// for its closing tag kept; then its text, escaped when it holds a special
// byte and as it stands otherwise (a number always), cut at the room's end
// (piece_buffer.h); then the closing tag. So a cell begun is always
// closed, and after a cut no cell begins. Inline, as rows take it cell
// after cell; the piece's fields are held in locals while the bytes go
// in, so that writing them does not make the compiler read them again.
__attribute__((always_inline)) inline void report_row_add(ReportRow *row, const ReportCell *cell)
{
    PieceBuffer *piece = &row->piece;
    if (piece->cut)
        return;
    CellKind kind = row->header ? header_cell : (cell->seen & not_numeric) ? text_cell : numeric_cell;
    CellTag spare;
    const CellTag *tag = &report_one_column_tags[kind];
    if (cell->span != 1) {
        spare = report_cell_tag(kind, cell->span);
        tag = &spare;
    }
    char *text = piece->text;
    size_t used = piece->used;
    // When the cell fits at its longest with room to spare, nothing can be
    // cut and every piece goes in by whole moves of a fixed size, which may
    // write past what they count: the next piece writes over it.
    const size_t longest = (cell->seen & special ? cell->length * html_longest_entity : cell->length) + 64;
    const int spare_room = longest + tag->length < piece->size - used;
    if (!spare_room && tag->length + report_cell_close_length >= piece->size - used) {
        piece->cut = 1;
        return;
    }
    const size_t room = piece->size - report_cell_close_length;  // the closing tag's bytes kept, room > used
    if (spare_room && tag->length <= 32)
        memcpy(text + used, tag->text, 32);
    else
        piece_copy(text + used, tag->text, tag->length);
    used += tag->length;
    if (cell->seen & special) {
        size_t escaped = used;  // used itself stays out of memory
        if (!html_escape_bytes(text, room, &escaped, cell->text, cell->length))
            piece->cut = 1;
        used = escaped;
    } else {
        size_t length = cell->length;
        if (!spare_room && length > room - 1 - used) {
            length = room - 1 - used;
            piece->cut = 1;
        }
        if (spare_room && length <= 16 && row->readable - cell->text >= 16)
            memcpy(text + used, cell->text, 16);
        else
            piece_copy(text + used, cell->text, length);
        used += length;
    }
    if (spare_room)
        memcpy(text + used, row->header ? "</th>\0\0" : "</td>\0\0", 8);  // terminated, too
    else
        piece_copy(text + used, row->header ? "</th>" : "</td>", report_cell_close_length);
    used += report_cell_close_length;
    text[used] = '\0';
    piece->used = used;
}

// The walk's name for report_row_add.
__attribute__((always_inline)) inline void report_write_cell(ReportRow *row, const ReportCell *cell)
{
    report_row_add(row, cell);
}

// A fast-tier row (masked_row.h) is a data row whose cells span one
// column and hold no white space and no special byte, fewer than
// byte_masks_width bytes in all: at its longest it fits the row's room with
// room to spare, so its cells go in by whole moves with no check for a
// cut, each as report_row_add puts it: its one-column tag, numeric unless
// a byte of it is not, its text and the closing tag. Then the row is
// closed.
__attribute__((always_inline)) inline int report_write_row_whole(ReportRow *row, const char *line,
                                                                 const ByteMasks *masks)
{
    static_assert(4 + byte_masks_width / 2 * (32 + byte_masks_width + 8) + report_row_close_length <
                      reply_line_size,
                  "a fast-tier row fits its room at its longest");
    char *text = row->piece.text;
    size_t used = row->piece.used;
    uint64_t stops = masked_row_stops(masks);
    unsigned int start = 0;
    do {
        unsigned int stop = static_cast<unsigned int>(__builtin_ctzll(stops));
        stops &= stops - 1;
        uint64_t bytes = ((uint64_t{1} << stop) - 1) & (~uint64_t{0} << start);
        // The tag's length a constant of either kind, not a load that each
        // next cell's place would wait for.
        const int text_kind = (masks->not_numeric & bytes) != 0;
        memcpy(text + used, report_one_column_tags[text_kind ? text_cell : numeric_cell].text, 32);
        used += text_kind ? report_one_column_tags[text_cell].length : report_one_column_tags[numeric_cell].length;
        used += masked_row_copy_cell(text + used, line, start, stop);
        memcpy(text + used, "</td>\0\0", 8);
        used += report_cell_close_length;
        start = stop + 1;
    } while (stops != 0);
    row->piece.used = used;
    report_write_row_close(row, nullptr);
    return 1;
}

#endif

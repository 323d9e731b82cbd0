#include "statwell/render_report.h"

#include <cstdint>
#include <cstring>

#include "statwell/byte_classes.h"
#include "statwell/byte_masks.h"
#include "statwell/html_escape.h"
#include "statwell/page_output.h"
#include "statwell/piece_buffer.h"

static_assert(static_cast<int>(reply_line_size) <= static_cast<int>(page_output_largest_room),
              "one line's output fits the output buffer's room");

// Rows written to the open table (0: none open), and whether the last row
// was a header row holding two adjacent tabs.
static int table_rows = 0;
static int header_continues = 0;

// Whether the length bytes of text are all numeric_chars (none are).
static int looks_numeric(const char *text, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < length; i++)
        if (byte_classes.of[p[i]] & not_numeric)
            return 0;
    return 1;
}

// Copies text to at, unterminated; returns its length. The caller has
// made room for it.
static constexpr size_t put_text(char *at, const char *text)
{
    size_t length = 0;
    for (; text[length] != '\0'; length++)
        at[length] = text[length];
    return length;
}

// The size of the longest opening tag: a header cell of the widest span.
enum { cell_tag_size = sizeof "<th colspan=4294967295 align=\"center\">" };

struct CellTag {
    char text[cell_tag_size];
    size_t length;
};

// The kinds of cell, which decide the tag's name and alignment.
enum CellKind { header_cell = 0, numeric_cell = 1, text_cell = 2 };

// The opening tag of a cell: its one spelling for every kind and span.
static constexpr CellTag cell_tag(CellKind kind, unsigned int span)
{
    CellTag tag{};
    const char *const alignments[] = {"center", "right", "left"};
    char digits[10] = {};
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + span % 10);
        span /= 10;
    } while (span != 0);
    size_t n = put_text(tag.text, kind == header_cell ? "<th colspan=" : "<td colspan=");
    while (count > 0)
        tag.text[n++] = digits[--count];
    n += put_text(tag.text + n, " align=\"");
    n += put_text(tag.text + n, alignments[kind]);
    n += put_text(tag.text + n, "\">");
    tag.length = n;
    return tag;
}

// One-column cells, by far the most common, take their tags ready made.
static constexpr CellTag one_column_tags[] = {cell_tag(header_cell, 1), cell_tag(numeric_cell, 1),
                                              cell_tag(text_cell, 1)};

// The cell tag for kind and span: ready made for one column, else made
// into spare.
static inline const CellTag *tag_for(CellKind kind, unsigned int span, CellTag *spare)
{
    if (span == 1)
        return &one_column_tags[kind];
    *spare = cell_tag(kind, span);
    return spare;
}

// Appends one cell piece by piece: its opening tag, its text and its
// closing tag, each cut as piece_buffer.h says. The tag goes in whole, so a
// cut never leaves it open. A text without special bytes (a number always)
// goes in as it stands. Takes and returns the row by value, so that the
// row's fields stay in registers where append_cell is inlined.
static PieceBuffer __attribute__((noinline)) append_cell_piecewise(PieceBuffer row, const CellTag *tag, int header,
                                                                   const char *text, size_t length, unsigned int seen)
{
    piece_markup_bytes(&row, tag->text, tag->length);
    if (seen & special)
        piece_text_bytes(&row, text, length);
    else
        piece_plain_text(&row, text, length);
    piece_markup_bytes(&row, header ? "</th>" : "</td>", 5);
    return row;
}

// The bytes that the quick way may write past a cell's own end (later
// pieces write over them) and read past its text's end, where the line's
// bytes reach that far.
enum { spill = 16 };
static_assert(sizeof(CellTag::text) >= 32, "a cell tag is copied as 32 bytes");

// Copies a cell's text of length bytes that holds no special byte to at;
// bytes up to readable may be read.
static inline char *put_plain_text(char *at, const char *text, size_t length, const char *readable)
{
    if (length <= spill && readable - text >= spill)
        memcpy(at, text, spill);
    else
        piece_copy(at, text, length);
    return at + length;
}

// Appends one cell of length bytes of text, whose byte classes together
// are seen. When the cell fits at its longest (every byte an entity) with
// spill bytes to spare, it goes in the quick way, in a few wide moves and
// unterminated, which gives the same bytes as append_cell_piecewise;
// otherwise that does it. Bytes up to readable may be read.
static inline void append_cell(PieceBuffer *row, int header, unsigned int span, const char *text, size_t length,
                               unsigned int seen, const char *readable)
{
    CellKind kind = header ? header_cell : (seen & not_numeric) ? text_cell : numeric_cell;
    CellTag spare;
    const CellTag *tag = tag_for(kind, span, &spare);
    size_t longest =
        (tag->length > 32 ? tag->length : 32) + (seen & special ? length * html_longest_entity : length) + 8;
    if (row->cut || longest + spill >= row->size - row->used) {
        *row = append_cell_piecewise(*row, tag, header, text, length, seen);
        return;
    }
    char *at = row->text + row->used;
    if (tag->length <= 32)
        memcpy(at, tag->text, 32);
    else
        memcpy(at, tag->text, tag->length);
    at += tag->length;
    if (seen & special) {
        size_t used = static_cast<size_t>(at - row->text);
        (void)html_escape_bytes(row->text, row->size, &used, text, length);
        at = row->text + used;
    } else {
        at = put_plain_text(at, text, length, readable);
    }
    memcpy(at, header ? "</th>\0\0" : "</td>\0\0", 8);
    row->used = static_cast<size_t>(at + 5 - row->text);
}

// One cell's text, as its scan found it.
struct Cell {
    const unsigned char *text;
    size_t length;
    unsigned int seen;  // the byte classes of its text, together
};

// Scans the cell that begins at p: its text is what follows up to the next
// cell end (a tab, the line feed or a NUL), white space trimmed off both
// ends. Returns the position of the cell end.
static inline const unsigned char *scan_cell(const unsigned char *p, Cell *cell)
{
    while (byte_classes.of[*p] & blank)
        p++;
    const unsigned char *text = p;
    unsigned int seen = 0;
    unsigned int classes;
    while (!((classes = byte_classes.of[*p]) & cell_end)) {
        seen |= classes;
        p++;
    }
    const unsigned char *end = p;
    if (seen & blank) {
        while (end > text && (byte_classes.of[end[-1]] & blank))
            end--;
        if (end != p) {
            seen = 0;
            for (const unsigned char *q = text; q != end; q++)
                seen |= byte_classes.of[*q];
        }
    }
    cell->text = text;
    cell->length = static_cast<size_t>(end - text);
    cell->seen = seen;
    return p;
}

// The length of the line at the start of text (available bytes), as a
// line reader hands it out: up to and including its first line feed, or
// all. The search starts at offset from, where no line feed lies before.
static size_t line_length(const char *text, size_t available, size_t from)
{
    const char *line_feed = static_cast<const char *>(memchr(text + from, '\n', available - from));
    return line_feed ? static_cast<size_t>(line_feed - text) + 1 : available;
}

// The length of the line's text as the rules read it: up to its first NUL.
static size_t text_length(const char *line, size_t length)
{
    const char *nul = static_cast<const char *>(memchr(line, '\0', length));
    return nul ? static_cast<size_t>(nul - line) : length;
}

// Adds the text line of length bytes, closing an open table before it. A
// NUL ends the line's text; the line keeps its line end.
static void render_text_line(const char *line, size_t length)
{
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    if (table_rows)
        piece_literal(&row, "</table>\n<pre>");
    size_t text = text_length(line, length);
    piece_text_bytes(&row, line, text);
    if (text < length && line[length - 1] == '\n')
        piece_literal(&row, length >= text + 3 && line[length - 2] == '\r' ? "\r\n" : "\n");
    table_rows = 0;
    page_output_add(row.used);
}

// Starts a table row in row: opens the table when none is open, then
// tells whether the row is a header row, which depends on the whole line;
// *rule_length is set to the line's length as the rule reads it.
static int start_row(PieceBuffer *row, const char *line, size_t available, size_t *rule_length)
{
    piece_start(row, page_output_room(reply_line_size), reply_line_size);
    int header_candidate = header_continues;
    if (table_rows == 0) {
        piece_literal(row, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
        header_continues = 0;
        header_candidate = 1;
    }
    int header = 0;
    *rule_length = 0;
    if (header_candidate) {
        *rule_length = text_length(line, line_length(line, available, 0));
        header = memchr(line, ':', *rule_length) == nullptr && !looks_numeric(line, *rule_length);
    }
    piece_literal(row, "<tr>");
    return header;
}

// Whether the length bytes of line hold two adjacent tabs.
static int holds_adjacent_tabs(const char *line, size_t length)
{
    for (size_t i = 0; i + 1 < length; i++)
        if (line[i] == '\t' && line[i + 1] == '\t')
            return 1;
    return 0;
}

// Ends the row that start_row began and adds it to the page.
static void finish_row(PieceBuffer *row, const char *line, int header, size_t rule_length)
{
    piece_literal(row, "</tr>\n");
    row->text[row->used] = '\0';  // terminated again after cells added the quick way
    header_continues = header && holds_adjacent_tabs(line, rule_length);
    table_rows++;
    page_output_add(row->used);
}

// The length of a table row's line whose cells end at end: at the line
// feed, or at a NUL: the one after the line or one inside it, behind which
// the line goes on to its line feed.
static size_t row_length(const char *line, size_t available, size_t end)
{
    return line[end] == '\n' ? end + 1 : line_length(line, available, end);
}

// Adds one table row, opening the table when none is open. The line's
// first cell is scanned already: cell, ended by the tab at p. Returns the
// line's length.
static size_t render_table_row(const char *line, size_t available, Cell cell, const unsigned char *p)
{
    const char *readable = line + available + 1;  // the terminator's end
    PieceBuffer row;
    size_t rule_length;
    int header = start_row(&row, line, available, &rule_length);
    for (;;) {
        unsigned int span = 1;
        if (*p == '\t') {
            p++;
            while (*p == '\t') {
                span++;
                p++;
            }
        }
        append_cell(&row, header, span, reinterpret_cast<const char *>(cell.text), cell.length, cell.seen, readable);
        if (*p == '\n' || *p == '\0')
            break;
        p = scan_cell(p, &cell);
    }
    finish_row(&row, line, header, rule_length);
    return row_length(line, available, static_cast<size_t>(reinterpret_cast<const char *>(p) - line));
}

// The bits of the bytes from first up to before end (both at most 63).
static inline uint64_t bits_between(unsigned int first, unsigned int end)
{
    return (~uint64_t{0} << first) & ((uint64_t{1} << end) - 1);
}

// A row within the masks' width has at most this many cells, each but the
// last ended by a tab; its output, at its longest (every text byte an
// entity, every tag and spill written whole), fits one line's output with
// room to spare, so that no cut is ever needed.
enum { short_row_cells = byte_masks_width / 2 + 1 };
static_assert(sizeof "</pre><table border=1 cellpadding=2 cellspacing=1>\n<tr></tr>\n" +
                      short_row_cells * (32 + spill + 8) + byte_masks_width * html_longest_entity <
                  reply_line_size,
              "a short row is never cut");

// The opening tags of one-column data cells, numeric and text, as 32
// bytes each: the tag, then its length in the last byte.
struct DataTag {
    char text[32];
};

static constexpr DataTag data_tag(CellKind kind)
{
    DataTag tag{};
    CellTag made = cell_tag(kind, 1);
    for (size_t i = 0; i < made.length; i++)
        tag.text[i] = made.text[i];
    tag.text[31] = static_cast<char>(made.length);
    return tag;
}

static_assert(cell_tag(text_cell, 1).length < 31 && cell_tag(numeric_cell, 1).length < 31,
              "a data tag leaves its last byte for its length");
alignas(32) static constexpr DataTag data_tags[2] = {data_tag(numeric_cell), data_tag(text_cell)};

// Appends the cells of a data row within the masks' width that holds
// neither blanks nor special bytes and whose tabs each stand alone between
// two cells: every stop up to the row's end, row, ends a cell, and the
// next cell begins after it. Each text goes in as spill bytes, the rest
// written over, so spill bytes past the row's width must be readable.
// Returns the end of what was appended; *end is set to the row's end.
static inline char *put_plain_cells(char *at, const char *line, const ByteMasks *masks, uint64_t row,
                                    unsigned int *end)
{
    uint64_t ends = (masks->tab | masks->row_end) & row;
    // The bytes between the stops are runs of ones; adding the non-numeric
    // ones among them carries into the stop after each run that holds one,
    // and no further: the stops of the text cells.
    uint64_t texts = row & ~ends;
    uint64_t text_ends = (texts + (masks->not_numeric & texts)) & ends;
    unsigned int next = 0;
    unsigned int stop;
    do {
        stop = static_cast<unsigned int>(__builtin_ctzll(ends));
        ends &= ends - 1;
        const char *tag = data_tags[text_ends >> stop & 1].text;
        memcpy(at, tag, 32);
        at += static_cast<unsigned char>(tag[31]);
        size_t length = stop - next;
        memcpy(at, line + next, spill);
        if (length > spill)
            piece_copy(at, line + next, length);
        at += length;
        memcpy(at, "</td>\0\0", 8);
        at += 5;
        next = stop + 1;
    } while (ends != 0);
    *end = stop;
    return at;
}

// Appends the cells of any row within the masks' width, header cells when
// header is set: each cell's text is what follows up to the next tab or
// row end, blanks trimmed off both ends, and a run of tabs after it widens
// it. Returns the end of what was appended; *end is set to where the
// cells end, at the row's end. row_start is the row's start in the page's
// output buffer, which has the room.
static char *put_short_cells(char *at, char *row_start, int header, const char *line, const char *readable,
                             const ByteMasks *masks, uint64_t row, unsigned int *end)
{
    const uint64_t stops = masks->tab | masks->row_end;
    const uint64_t solid = ~masks->blank;
    const int trimmed = (masks->blank & row) != 0;
    unsigned int next = 0;
    for (;;) {
        uint64_t from = ~uint64_t{0} << next;
        unsigned int stop = static_cast<unsigned int>(__builtin_ctzll(stops & from));
        unsigned int first = next;
        unsigned int last = stop;
        if (trimmed) {
            first = static_cast<unsigned int>(__builtin_ctzll((solid | stops) & from));
            uint64_t kept = solid & bits_between(first, stop);
            last = kept ? 64 - static_cast<unsigned int>(__builtin_clzll(kept)) : first;
        }
        uint64_t text = bits_between(first, last);
        unsigned int span = 1;
        next = stop;
        if (masks->tab >> stop & 1) {
            span = static_cast<unsigned int>(__builtin_ctzll(~(masks->tab >> stop)));
            next = stop + span;
        }
        CellKind kind = header ? header_cell : (masks->not_numeric & text) ? text_cell : numeric_cell;
        CellTag spare;
        const CellTag *tag = tag_for(kind, span, &spare);
        memcpy(at, tag->text, 32);  // spans below 64 make tags of at most 30 bytes
        at += tag->length;
        if (masks->special & text) {
            size_t used = static_cast<size_t>(at - row_start);
            (void)html_escape_bytes(row_start, reply_line_size, &used, line + first, last - first);
            at = row_start + used;
        } else {
            at = put_plain_text(at, line + first, last - first, readable);
        }
        memcpy(at, header ? "</th>\0\0" : "</td>\0\0", 8);
        at += 5;
        if (masks->row_end >> next & 1)
            break;
    }
    *end = next;
    return at;
}

// Adds the table row at line whose first row end (a line feed or a NUL) is
// among the bytes that masks class; its first cell ends at a tab. The same
// rules and bytes as render_table_row, the cells found in the masks.
// Returns the line's length.
static size_t render_short_row(const char *line, size_t available, const ByteMasks *masks)
{
    const char *readable = line + available + 1;  // the terminator's end
    uint64_t first_end = masks->row_end & (~masks->row_end + 1);
    const uint64_t row = first_end | (first_end - 1);
    char *start = page_output_room(reply_line_size);
    char *at = start;
    int header = 0;
    size_t rule_length = 0;
    if (table_rows == 0 || header_continues) {
        PieceBuffer opening;
        header = start_row(&opening, line, available, &rule_length);
        at += opening.used;
    } else {
        memcpy(at, "<tr>", 4);
        at += 4;
    }
    unsigned int end;
    if (!header && ((masks->blank | masks->special | (masks->tab << 1 & (masks->tab | masks->row_end))) & row) == 0 &&
        available + 1 >= byte_masks_width + spill)
        at = put_plain_cells(at, line, masks, row, &end);
    else
        at = put_short_cells(at, start, header, line, readable, masks, row, &end);
    memcpy(at, "</tr>\n\0\0", 8);
    at += 6;
    header_continues = header && holds_adjacent_tabs(line, rule_length);
    table_rows++;
    page_output_add(static_cast<size_t>(at - start));
    return row_length(line, available, end);
}

void render_report_start(void)
{
    table_rows = 0;
    header_continues = 0;
}

// Whether masks, taken at a line's start, show a short table row: one
// whose first row end lies among the bytes classed and whose first cell
// ends at a tab. The line's first byte is no tab.
static inline int is_short_row(const ByteMasks *masks)
{
    uint64_t stops = masks->tab | masks->row_end;
    return masks->row_end != 0 && (masks->tab & stops & (~stops + 1)) != 0;
}

size_t render_report_next(const char *text, size_t available)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (*p != '\t') {
        // A table line is one whose first cell ends at a tab; the masks
        // tell it when a row end is among the bytes they class.
        ByteMasks masks;
        masks.row_end = 0;
        if (byte_masks_quick && available + 1 >= byte_masks_width) {
            byte_masks(p, &masks);
            if (is_short_row(&masks))
                return render_short_row(text, available, &masks);
        }
        if (masks.row_end == 0) {
            Cell first;
            p = scan_cell(p, &first);
            if (*p == '\t')
                return render_table_row(text, available, first, p);
        }
    }
    size_t length = line_length(text, available, 0);
    render_text_line(text, length);
    return length;
}

void render_report_append(const char *line)
{
    (void)render_report_next(line, strlen(line));
}

void render_report_line(const char *line)
{
    render_report_append(line);
    page_output_flush();
}

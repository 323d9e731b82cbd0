#include "statwell/render_report.h"

#include <cstring>

#include "common/text.h"
#include "statwell/html_escape.h"
#include "statwell/page_output.h"
#include "statwell/piece_buffer.h"

static_assert(static_cast<int>(reply_line_size) <= static_cast<int>(page_output_largest_room),
              "one line's output fits the output buffer's room");

// Rows written to the open table (0: none open), and whether the last row
// was a header row holding two adjacent tabs.
static int table_rows = 0;
static int header_continues = 0;

static constexpr char numeric_chars[] = "\t -+0123456789./\n";

// What a byte is to the cell splitter: one table answers all four
// questions, so that a cell costs one lookup per byte.
enum ByteClass : unsigned char {
    cell_end = 1,     // tab, line feed, NUL: the cell's text stops before it
    blank = 2,        // any other white space: trimmed off a cell's ends
    not_numeric = 4,  // outside numeric_chars
    special = 8,      // replaced by an entity in HTML
};

struct ByteClasses {
    unsigned char of[256];
};

// Whether c is one of the bytes of the text.
static constexpr bool is_one_of(int c, const char *text)
{
    for (; *text != '\0'; text++)
        if (static_cast<unsigned char>(*text) == c)
            return true;
    return false;
}

static constexpr ByteClasses make_byte_classes()
{
    ByteClasses classes{};
    for (int c = 0; c < 256; c++) {
        unsigned char bits = is_one_of(c, numeric_chars) ? 0 : not_numeric;
        if (c == '\t' || c == '\n' || c == '\0')
            bits |= cell_end;
        else if (is_white_space(static_cast<unsigned char>(c)))
            bits |= blank;
        if (is_one_of(c, html_special_chars))
            bits |= special;
        classes.of[c] = bits;
    }
    return classes;
}

static constexpr ByteClasses byte_classes = make_byte_classes();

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
        if (length <= spill && readable - text >= spill)
            memcpy(at, text, spill);
        else
            piece_copy(at, text, length);
        at += length;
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

// Adds one table row, opening the table when none is open. The line's
// first cell is scanned already: cell, ended by the tab at p. Returns the
// line's length.
static size_t render_table_row(const char *line, size_t available, Cell cell, const unsigned char *p)
{
    const char *readable = line + available + 1;  // the terminator's end
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    int header_candidate = header_continues;
    if (table_rows == 0) {
        piece_literal(&row, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
        header_continues = 0;
        header_candidate = 1;
    }
    // Whether a candidate is a header row depends on the whole line.
    int header = 0;
    size_t rule_length = 0;
    if (header_candidate) {
        rule_length = text_length(line, line_length(line, available, 0));
        header = memchr(line, ':', rule_length) == nullptr && !looks_numeric(line, rule_length);
    }
    piece_literal(&row, "<tr>");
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
    piece_literal(&row, "</tr>\n");
    row.text[row.used] = '\0';  // terminated again after cells added the quick way
    header_continues = 0;
    for (size_t i = 0; header && i + 1 < rule_length; i++)
        if (line[i] == '\t' && line[i + 1] == '\t')
            header_continues = 1;
    table_rows++;
    page_output_add(row.used);
    // The cells end at the line feed, or at a NUL: the one after the line
    // or one inside it, behind which the line goes on to its line feed.
    size_t at = static_cast<size_t>(reinterpret_cast<const char *>(p) - line);
    return *p == '\n' ? at + 1 : line_length(line, available, at);
}

void render_report_start(void)
{
    table_rows = 0;
    header_continues = 0;
}

size_t render_report_next(const char *text, size_t available)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    if (*p != '\t') {
        // The first cell's scan also tells a table line: it ends at a tab.
        Cell first;
        p = scan_cell(p, &first);
        if (*p == '\t')
            return render_table_row(text, available, first, p);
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

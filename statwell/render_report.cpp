#include "statwell/render_report.h"

#include <cstring>

#include "common/text.h"
#include "statwell/html_escape.h"
#include "statwell/page_output.h"
#include "statwell/piece_buffer.h"

static_assert(static_cast<int>(reply_line_size) <= static_cast<int>(page_output_largest_room), "one line's output fits the output buffer's room");

// Rows written to the open table (0: none open), and whether the last row
// was a header row holding two adjacent tabs.
static int table_rows = 0;
static int header_continues = 0;

static constexpr char numeric_chars[] = "\t -+0123456789./\n";

// What a byte is to the cell splitter. Every byte of a table row is looked
// up once, in one table, which answers all four questions together.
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

// Whether the whole text holds only numeric_chars (the empty text does).
static int looks_numeric(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (!(byte_classes.of[*p] & not_numeric))  // NUL is not numeric
        p++;
    return *p == '\0';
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

// Appends one cell of length bytes of text, whose byte classes together
// are seen: its opening tag, its text and its closing tag. The tag goes in
// whole, so a cut never leaves it open. A text without special bytes (a
// number always) goes in as it stands.
static inline void append_cell(PieceBuffer *row, int header, unsigned int span, const char *text, size_t length,
                               unsigned int seen)
{
    CellKind kind = header ? header_cell : (seen & not_numeric) ? text_cell : numeric_cell;
    if (span == 1) {
        piece_markup_bytes(row, one_column_tags[kind].text, one_column_tags[kind].length);
    } else {
        CellTag tag = cell_tag(kind, span);
        piece_markup_bytes(row, tag.text, tag.length);
    }
    if (seen & special)
        piece_text_bytes(row, text, length);
    else
        piece_plain_text(row, text, length);
    piece_markup_bytes(row, header ? "</th>" : "</td>", 5);
}

// Appends the cells of a table line. A cell is the text up to the next tab
// or the line's end (its line feed or terminator) with white space trimmed
// off both ends; each further tab right after it widens it by one column.
// A tab that ends the line adds nothing.
static void append_cells(PieceBuffer *row, int header, const char *line)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    for (;;) {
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
        unsigned int span = 1;
        if (*p == '\t') {
            p++;
            while (*p == '\t') {
                span++;
                p++;
            }
        }
        append_cell(row, header, span, reinterpret_cast<const char *>(text), static_cast<size_t>(end - text), seen);
        if (*p == '\n' || *p == '\0')
            return;
    }
}

// Adds the text line, closing an open table before it.
static void render_text_line(const char *line)
{
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    if (table_rows)
        piece_literal(&row, "</table>\n<pre>");
    piece_text(&row, line);
    table_rows = 0;
    page_output_add(row.used);
}

// Adds one table row, opening the table when none is open.
static void render_table_row(const char *line)
{
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    int header_candidate = header_continues;
    if (table_rows == 0) {
        piece_literal(&row, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
        header_continues = 0;
        header_candidate = 1;
    }
    int header = header_candidate && strchr(line, ':') == nullptr && !looks_numeric(line);
    piece_literal(&row, "<tr>");
    append_cells(&row, header, line);
    piece_literal(&row, "</tr>\n");
    header_continues = header && strstr(line, "\t\t") != nullptr;
    table_rows++;
    page_output_add(row.used);
}

void render_report_start(void)
{
    table_rows = 0;
    header_continues = 0;
}

void render_report_append(const char *line)
{
    if (strchr(line, '\t') != nullptr && line[0] != '\t')
        render_table_row(line);
    else
        render_text_line(line);
}

void render_report_line(const char *line)
{
    render_report_append(line);
    page_output_flush();
}

#include "statwell/render_report.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "statwell/next_field.h"
#include "statwell/piece_buffer.h"

// Rows written to the open table (0: none open), and whether the last row
// was a header row holding two adjacent tabs.
static int table_rows = 0;
static int header_continues = 0;

static char row_buffer[reply_line_size];

static constexpr char numeric_chars[] = "\t -+0123456789./\n";

// Which bytes are numeric_chars: a table, since every cell is tested.
struct CharacterSet {
    bool member[256];
};

static constexpr CharacterSet make_character_set(const char *characters)
{
    CharacterSet set{};
    for (const char *c = characters; *c != '\0'; c++)
        set.member[static_cast<unsigned char>(*c)] = true;
    return set;
}

static constexpr CharacterSet numeric_set = make_character_set(numeric_chars);

// The number of bytes at the start of text that are numeric_chars.
static size_t numeric_prefix(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t length = 0;
    while (p[length] != '\0' && numeric_set.member[p[length]])
        length++;
    return length;
}

// Whether text holds only numeric_chars (the empty text does); its length
// goes to *length when it does.
static int looks_numeric(const char *text, size_t *length)
{
    *length = numeric_prefix(text);
    return text[*length] == '\0';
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
    put_text(tag.text + n, "\">");
    return tag;
}

// One-column cells, by far the most common, take their tags ready made.
static constexpr CellTag one_column_tags[] = {cell_tag(header_cell, 1), cell_tag(numeric_cell, 1),
                                              cell_tag(text_cell, 1)};

// Appends one cell: its opening tag, its text and its closing tag. The tag
// goes in whole, so a cut never leaves it open. A numeric text holds no
// byte that needs escaping, so it goes in as it stands.
static void append_cell(PieceBuffer *row, int header, unsigned int span, const char *text)
{
    size_t numeric_length = 0;
    int numeric = looks_numeric(text, &numeric_length);
    CellKind kind = header ? header_cell : numeric ? numeric_cell : text_cell;
    if (span == 1) {
        piece_literal(row, one_column_tags[kind].text);
    } else {
        CellTag tag = cell_tag(kind, span);
        piece_literal(row, tag.text);
    }
    if (numeric)
        piece_plain_text(row, text, numeric_length);
    else
        piece_text(row, text);
    if (header)
        piece_literal(row, "</th>");
    else
        piece_literal(row, "</td>");
}

// Fills row_buffer with the text line, closing an open table before it.
static void render_text_line(const char *line)
{
    PieceBuffer row;
    piece_start(&row, row_buffer, sizeof row_buffer);
    if (table_rows)
        piece_literal(&row, "</table>\n<pre>");
    piece_text(&row, line);
    table_rows = 0;
    fwrite(row.text, 1, row.used, stdout);
}

// Fills row_buffer with one table row, opening the table when none is open.
static void render_table_row(const char *line)
{
    PieceBuffer row;
    piece_start(&row, row_buffer, sizeof row_buffer);
    int header_candidate = header_continues;
    if (table_rows == 0) {
        piece_literal(&row, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
        header_continues = 0;
        header_candidate = 1;
    }
    size_t numeric_length = 0;
    int header = header_candidate && strchr(line, ':') == nullptr && !looks_numeric(line, &numeric_length);
    piece_literal(&row, "<tr>");

    // The cells are cut out of a copy of the line, which render_reply hands
    // over in a buffer of reply_line_size.
    char copy[reply_line_size];
    copy_bounded(copy, line, sizeof copy);
    char *newline = strchr(copy, '\n');
    if (newline)
        *newline = '\0';
    char *cursor = copy;
    while (cursor != nullptr && *cursor != '\0') {
        const char *cell = next_field(&cursor, '\t');
        unsigned int span = 1;
        while (cursor != nullptr && *cursor == '\t') {
            span++;
            cursor++;
        }
        append_cell(&row, header, span, cell);
    }
    piece_literal(&row, "</tr>\n");
    header_continues = header && strstr(line, "\t\t") != nullptr;
    table_rows++;
    fwrite(row.text, 1, row.used, stdout);
}

void render_report_start(void)
{
    table_rows = 0;
    header_continues = 0;
}

void render_report_line(const char *line)
{
    if (strchr(line, '\t') != nullptr && line[0] != '\t')
        render_table_row(line);
    else
        render_text_line(line);
}

#include "statwell/render_report.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "statwell/next_field.h"
#include "statwell/piece_buffer.h"

// Rows written to the open table (0: none open), and whether the last row
// was a header row holding two adjacent tabs.
static int table_rows = 0;
static int header_continues = 0;

static char row_buffer[4096];

static const char numeric_chars[] = "\t -+01234567890./\n";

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

// Whether text holds only numeric_chars; the empty text does.
static int looks_numeric(const char *text)
{
    return text[numeric_prefix(text)] == '\0';
}

// Appends one cell: its opening tag, its text and its closing tag.
// One-column cells, by far the most common, take their opening tags as
// they stand; only wider ones are formatted. A numeric text holds no byte
// that needs escaping, so it goes in as it stands.
static void append_cell(PieceBuffer *row, int header, int span, const char *text)
{
    size_t numeric_length = numeric_prefix(text);
    int numeric = text[numeric_length] == '\0';
    if (span != 1) {
        const char *align = header ? "center" : numeric ? "right" : "left";
        piece_markup(row, "<%s colspan=%d align=\"%s\">", header ? "th" : "td", span, align);
    } else if (header) {
        piece_literal(row, "<th colspan=1 align=\"center\">");
    } else if (numeric) {
        piece_literal(row, "<td colspan=1 align=\"right\">");
    } else {
        piece_literal(row, "<td colspan=1 align=\"left\">");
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
    int header = header_candidate && strchr(line, ':') == nullptr && !looks_numeric(line);
    piece_literal(&row, "<tr>");

    // The cells are cut out of a copy of the line: one on the stack when
    // it fits, as every line of a reply does, else one on the heap.
    char line_copy[4096];
    size_t length = strlen(line);
    char *copy = line_copy;
    if (length < sizeof line_copy)
        memcpy(line_copy, line, length + 1);
    else
        copy = xstrdup(line);
    char *newline = static_cast<char *>(memchr(copy, '\n', length));
    if (newline)
        *newline = '\0';
    char *cursor = copy;
    while (cursor != nullptr && *cursor != '\0') {
        const char *cell = next_field(&cursor, '\t');
        int span = 1;
        while (cursor != nullptr && *cursor == '\t') {
            span++;
            cursor++;
        }
        append_cell(&row, header, span, cell);
    }
    if (copy != line_copy)
        xrelease(copy);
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

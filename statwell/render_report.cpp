#include "statwell/render_report.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "statwell/piece_buffer.h"
#include "statwell/render_menu.h"

int table_rows = 0;
int header_continues = 0;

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

// Whether text holds only numeric_chars; the empty text does.
static int looks_numeric(const char *text)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p != '\0' && numeric_set.member[*p])
        p++;
    return *p == '\0';
}

// The opening tags of one-column cells, by far the most common: header,
// numeric data and other data. Wider cells have theirs formatted.
static const char header_cell[] = "<th colspan=1 align=\"center\">";
static const char numeric_cell[] = "<td colspan=1 align=\"right\">";
static const char text_cell[] = "<td colspan=1 align=\"left\">";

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
    const char *tag = header ? "th" : "td";
    const char *close_tag = header ? "</th>" : "</td>";
    piece_literal(&row, "<tr>");

    char *copy = xstrdup(line);
    char *newline = strchr(copy, '\n');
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
        int numeric = !header && looks_numeric(cell);
        if (span == 1) {
            piece_literal(&row, header ? header_cell : numeric ? numeric_cell : text_cell);
        } else {
            const char *align = header ? "center" : numeric ? "right" : "left";
            piece_markup(&row, "<%s colspan=%d align=\"%s\">", tag, span, align);
        }
        piece_text(&row, cell);
        piece_literal(&row, close_tag);
    }
    xrelease(copy);
    piece_literal(&row, "</tr>\n");
    header_continues = header && strstr(line, "\t\t") != nullptr;
    table_rows++;
    fwrite(row.text, 1, row.used, stdout);
}

void render_report_line(const char *line)
{
    if (strchr(line, '\t') != nullptr && line[0] != '\t')
        render_table_row(line);
    else
        render_text_line(line);
}

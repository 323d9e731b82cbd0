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

// Whether text holds only numeric_chars; the empty text does.
static int looks_numeric(const char *text)
{
    return text[strspn(text, numeric_chars)] == '\0';
}

// Fills row_buffer with the text line, closing an open table before it.
static void render_text_line(const char *line)
{
    PieceBuffer row;
    piece_start(&row, row_buffer, sizeof row_buffer);
    if (table_rows)
        piece_markup(&row, "</table>\n<pre>");
    piece_text(&row, line);
    table_rows = 0;
    fputs(row_buffer, stdout);
}

// Fills row_buffer with one table row, opening the table when none is open.
static void render_table_row(const char *line)
{
    PieceBuffer row;
    piece_start(&row, row_buffer, sizeof row_buffer);
    int header_candidate = header_continues;
    if (table_rows == 0) {
        piece_markup(&row, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
        header_continues = 0;
        header_candidate = 1;
    }
    int header = header_candidate && strchr(line, ':') == nullptr && !looks_numeric(line);
    const char *tag = header ? "th" : "td";
    piece_markup(&row, "<tr>");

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
        const char *align = header ? "center" : (looks_numeric(cell) ? "right" : "left");
        piece_markup(&row, "<%s colspan=%d align=\"%s\">", tag, span, align);
        piece_text(&row, cell);
        piece_markup(&row, "</%s>", tag);
    }
    xrelease(copy);
    piece_markup(&row, "</tr>\n");
    header_continues = header && strstr(line, "\t\t") != nullptr;
    table_rows++;
    fputs(row_buffer, stdout);
}

void render_report_line(const char *line)
{
    if (strchr(line, '\t') != nullptr && line[0] != '\t')
        render_table_row(line);
    else
        render_text_line(line);
}

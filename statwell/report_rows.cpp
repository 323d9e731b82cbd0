/*
 * Holds the table state of the HTML report and writes its text lines, built directly in the page
 * output's room and added to the page once complete.
 */
#include "statwell/report_rows.h"

#include <cstring>

ReportTable report_table;

void report_rows_start(void)
{
    report_table = ReportTable{};
}

void report_text_line(const char *line, size_t length)
{
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    if (report_table.rows)
        piece_literal(&row, "</table>\n<pre>");
    size_t text = report_text_length(line, length);
    piece_text_bytes(&row, line, text);
    // A NUL cut the line end off with the rest, so it is put back; "\r\n" needs three bytes past
    // the text, the NUL included.
    if (text < length && line[length - 1] == '\n')
        piece_literal(&row, length >= text + 3 && line[length - 2] == '\r' ? "\r\n" : "\n");
    report_table_text(&report_table);
    page_output_add(row.used);
}

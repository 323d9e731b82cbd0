/*
 * Puts one text line into the page output's room, closing an open table first.
 */
#include "statwell/report/report_rows.h"

void report_write_text(ReportRow *, const char *line, size_t length, int closes_table)
{
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    if (closes_table)
        piece_literal(&row, "</table>\n<pre>");
    size_t text = report_text_length(line, length);
    piece_text_bytes(&row, line, text);
    // A NUL cut the line end off with the rest, so it is put back; without one the text already
    // holds it.
    if (text < length && line[length - 1] == '\n')
        piece_literal(&row, length >= text + 3 && line[length - 2] == '\r' ? "\r\n" : "\n");
    page_output_add(row.used);
}

#include "statwell/report_rows.h"

#include <cstring>

ReportTable report_table;

void report_rows_start(void)
{
    report_table.rows = 0;
    report_table.header_continues = 0;
}

void report_row_open_candidate(ReportRow *row, const char *line, size_t available)
{
    if (report_table.rows == 0)
        piece_literal(&row->piece, "</pre><table border=1 cellpadding=2 cellspacing=1>\n");
    row->header = report_table_header_row(&report_table, line, available, &row->rule_length);
}

int report_table_header_row(const ReportTable *table, const char *line, size_t available, size_t *rule_length)
{
    *rule_length = 0;
    if (table->rows != 0 && !table->header_continues)
        return 0;
    *rule_length = report_text_length(line, report_line_length(line, available, 0));
    return report_header_row(line, *rule_length);
}

void report_table_row_done(ReportTable *table, int header, const char *line, size_t rule_length)
{
    table->header_continues = header && report_holds_adjacent_tabs(line, rule_length);
    table->rows++;
}

int report_holds_adjacent_tabs(const char *line, size_t length)
{
    for (size_t i = 0; i + 1 < length; i++)
        if (line[i] == '\t' && line[i + 1] == '\t')
            return 1;
    return 0;
}

void report_text_line(const char *line, size_t length)
{
    PieceBuffer row;
    piece_start(&row, page_output_room(reply_line_size), reply_line_size);
    if (report_table.rows)
        piece_literal(&row, "</table>\n<pre>");
    size_t text = report_text_length(line, length);
    piece_text_bytes(&row, line, text);
    if (text < length && line[length - 1] == '\n')
        piece_literal(&row, length >= text + 3 && line[length - 2] == '\r' ? "\r\n" : "\n");
    report_table.rows = 0;
    page_output_add(row.used);
}

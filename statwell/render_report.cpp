// The report renderer by the plain rules: each line's cells read one by
// one (report_cells.h) and written as rows (report_rows.h).
#include "statwell/render_report.h"

#include "statwell/report_cells.h"
#include "statwell/report_rows.h"

void render_report_start(void)
{
    report_rows_start();
}

size_t render_report_next_plain(const char *text, size_t available)
{
    ReportCell cell;
    if (text[0] != '\t') {
        report_cell_read(text, &cell);
        if (*cell.stop == '\t') {
            ReportRow row;
            report_row_open(&row, text, available);
            report_row_add(&row, &cell);
            while (!report_row_ended(&cell)) {
                report_cell_read(cell.next, &cell);
                report_row_add(&row, &cell);
            }
            return report_row_close(&row, text, available, &cell);
        }
    }
    size_t length = report_line_length(text, available, 0);
    report_text_line(text, length);
    return length;
}

// The report renderer's fast tier: a plain short row, by far the most
// common, has its cells found in the byte masks (masked_row.h) and written
// by the plain writer (report_rows.h). Every other line takes the plain
// way.
#include "statwell/masked_row.h"
#include "statwell/render_report.h"
#include "statwell/report_cells.h"
#include "statwell/report_rows.h"

namespace {

// Adds the row at text (available bytes, terminated) that masked_row_found
// took; returns the line's length.
size_t render_plain_short_row(const char *text, size_t available, const ByteMasks *classed)
{
    const ByteMasks masks = *classed;  // held in registers
    ReportRow opened;
    report_row_open(&opened, text, available);
    // A copy whose address is never taken, so that the writes of the
    // row's bytes need not be taken for writes of its fields.
    ReportRow row = opened;
    row.header = 0;  // as report_row_open found: a row of an open table after a data row
    ReportCell cell;
    unsigned int next = 0;
    do {
        next = masked_row_cell(text, &masks, next, &cell);
        report_row_add(&row, &cell);
    } while (!masked_row_ended(&masks, next));
    opened = row;
    ReportCell last = cell;  // so that cell never leaves registers
    return report_row_close(&opened, text, available, &last);
}

}  // namespace

size_t render_report_next(const char *text, size_t available)
{
    ByteMasks masks;
    if (masked_row_found(text, available, &report_table, &masks))
        return render_plain_short_row(text, available, &masks);
    return render_report_next_plain(text, available);
}

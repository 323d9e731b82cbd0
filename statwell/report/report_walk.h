// The one walk of a report's lines, for every writer of a report: the HTML
// page's rows (report_rows.h), the CSV and JSON exports (export_csv.h,
// export_json.h) and the metrics (export_prometheus.h). It reads each line by the table rules (report_cells.h),
// counts it into the walk's own table state, and hands the writer the
// line's parts in order. Its plain reference reads every cell by
// report_cell_read; its fast tier finds a plain short row's cells in the
// byte masks (masked_row.h) and must agree with it byte for byte.
//
// A writer is a record W for which these are defined:
//   report_write_row_open(W *, const char *line, size_t available,
//                         int opens_table, int header)
//       a table row begins: the first of its table when opens_table,
//       a header row when header; line holds available bytes and a
//       terminator after them;
//   report_write_cell(W *, const ReportCell *cell)
//       the row's next cell, its text in the line, not terminated;
//   report_write_row_close(W *, const ReportCell *last)
//       the row ends, last its last cell;
//   report_write_text(W *, const char *line, size_t length, int closes_table)
//       a text line of length bytes, its line end included; closes_table
//       when a table was open before it;
//   int report_write_row_whole(W *, const char *line, const ByteMasks *masks)
//       a row of the fast tier, just opened, that the writer may put whole
//       from its masks (masked_row.h) instead of cell by cell: returns 1
//       when it did, having closed the row, else 0, having counted none
//       of what it put; a writer that never does returns 0.
// The walk is a template on the writer, so that each writer's calls are
// made inline, as the HTML page's always were.
#ifndef STATWELL_REPORT_WALK_H
#define STATWELL_REPORT_WALK_H

#include <cstddef>

#include "statwell/report/masked_row.h"
#include "statwell/report/report_cells.h"

// One report's walk: the state of its tables, owned by the caller.
struct ReportWalk {
    ReportTable table;
};

// Starts a walk: no table open. Each report takes a walk of its own.
inline void report_walk_start(ReportWalk *walk)
{
    walk->table = ReportTable{0, 0};
}

// Walks the line at the start of text, which holds available bytes and a
// terminator after them, by the plain rules, and returns the line's
// length: up to and including its first line feed, or all available
// bytes. A line that holds a tab and does not begin with one (its text
// ends at a NUL) is a table row, any other is text. Kept out of line, so
// that the fast tier's loop stays small.
template <typename Writer>
__attribute__((noinline)) size_t report_walk_plain(ReportWalk *walk, Writer *writer, const char *text,
                                                   size_t available)
{
    ReportCell cell;
    if (text[0] != '\t') {
        report_cell_read(text, &cell);
        if (*cell.stop == '\t') {
            int opens_table = walk->table.rows == 0;
            int header = report_table_row(&walk->table, text, available);
            report_write_row_open(writer, text, available, opens_table, header);
            report_write_cell(writer, &cell);
            while (!report_row_ended(&cell)) {
                report_cell_read(cell.next, &cell);
                report_write_cell(writer, &cell);
            }
            report_write_row_close(writer, &cell);
            return report_row_line_length(text, available, &cell);
        }
    }
    size_t length = report_line_length(text, available, 0);
    report_write_text(writer, text, length, walk->table.rows != 0);
    report_table_text(&walk->table);
    return length;
}

// The fast tier's row, which masked_row_found took with masks (classed).
template <typename Writer>
__attribute__((always_inline)) inline size_t report_walk_masked(ReportWalk *walk, Writer *writer, const char *text,
                                                                size_t available, const ByteMasks *classed)
{
    const ByteMasks masks = *classed;  // held in registers
    (void)report_table_row(&walk->table, text, available);  // a data row of an open table
    // Copies whose addresses never leave the inline writer, so that the
    // writes of the row's bytes need not be taken for writes of their
    // fields: the writer's record may be seen by the plain walk.
    Writer opened = *writer;
    report_write_row_open(&opened, text, available, 0, 0);
    if (report_write_row_whole(&opened, text, &masks)) {
        *writer = opened;
        return masked_row_line_length(text, available, &masks);
    }
    Writer row = opened;
    ReportCell cell;
    unsigned int next = 0;
    do {
        next = masked_row_cell(text, &masks, next, &cell);
        report_write_cell(&row, &cell);
    } while (!masked_row_ended(&masks, next));
    opened = row;
    ReportCell last = cell;  // so that cell never leaves registers
    report_write_row_close(&opened, &last);
    *writer = opened;
    return report_row_line_length(text, available, &last);
}

// The same as report_walk_plain, the quickest way the target offers. For
// lines taken straight from a line reader's view (line_reader.h).
template <typename Writer>
inline size_t report_walk_line(ReportWalk *walk, Writer *writer, const char *text, size_t available)
{
    ByteMasks masks;
    if (masked_row_found(text, available, &walk->table, &masks))
        return report_walk_masked(walk, writer, text, available, &masks);
    return report_walk_plain(walk, writer, text, available);
}

#endif

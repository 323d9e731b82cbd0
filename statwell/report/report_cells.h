// A report's lines as the table rules read them, apart from any markup:
// which lines are table rows, which rows are header rows, and the cells of
// a row with their spans and classes. The HTML writer (report_rows.h) is
// built on it, and so can any other writer of a report.
//
// A line is a table line when its first byte is no tab and its first cell
// stops at a tab; any other line is text, and closes an open table. A
// cell's text is what lies between two stops (a tab, the line feed or a
// NUL), white space trimmed off both ends; a run of tabs after a cell
// widens it. A NUL ends the line's text for the rules.
#ifndef STATWELL_REPORT_CELLS_H
#define STATWELL_REPORT_CELLS_H

#include <cstddef>

#include "statwell/report/byte_classes.h"

// One cell of a table row.
struct ReportCell {
    const char *text;   // inside the line, not terminated
    size_t length;      // of the text, trimmed
    unsigned int seen;  // the byte classes of the text together: numeric
                        // unless not_numeric, escaped when special
    unsigned int span;  // columns: one, and one more for each further tab
    const char *stop;   // the tab, line feed or NUL that ends the text
    const char *next;   // after the stop and the tabs that widen the cell
};

// Reads the cell that begins at text, which holds a tab, a line feed or a
// NUL at or after it. A row's cells follow one another from its start
// until one's next stands on a line feed or a NUL (report_row_ended).
void report_cell_read(const char *text, ReportCell *cell);

// Whether cell is the last of its row.
inline int report_row_ended(const ReportCell *cell)
{
    return *cell->next == '\n' || *cell->next == '\0';
}

// Trims the cell's text of white space at both ends and makes seen that
// of the bytes kept. Only a cell whose seen holds blank needs it.
void report_cell_trim(ReportCell *cell);

// Settles a cell whose stop and byte classes were found: trims it when it
// holds white space. report_cell_read does it; a reader that found the
// stop and the classes another way calls it.
inline void report_cell_settle(ReportCell *cell)
{
    if (cell->seen & blank) {
        ReportCell trimmed = *cell;  // the cell itself may stay in registers
        report_cell_trim(&trimmed);
        *cell = trimmed;
    }
}

// A report's tables as its lines pass: the rows of the open table (0: none
// open), and whether the last row was a header row holding two adjacent
// tabs, which lets the next row be a header row too. All zero at a
// report's start.
struct ReportTable {
    int rows;
    int header_continues;
};

// The part of report_table_row for a row that may be a header row: the
// first of its table, or one after a header row that lets it be one.
int report_table_candidate(ReportTable *table, const char *line, size_t available);

// Counts the table row at line (available bytes, terminated) into the
// table's state and returns whether it is a header row: a row that may be
// one and whose line, up to its line feed or its first NUL, holds no ':'
// and does not look numeric. A row with table->rows 0 opens a table.
inline int report_table_row(ReportTable *table, const char *line, size_t available)
{
    int header = 0;
    if (table->rows == 0 || table->header_continues)
        header = report_table_candidate(table, line, available);
    table->rows++;
    return header;
}

// Counts a text line into the table's state: it closes an open table.
inline void report_table_text(ReportTable *table)
{
    table->rows = 0;
}

// Whether the first length bytes of text are all numeric_chars (none are).
int report_looks_numeric(const char *text, size_t length);

// The length of a line's text as the rules read it: up to its first NUL
// among the length bytes.
size_t report_text_length(const char *line, size_t length);

// The length of the line at the start of text (available bytes), as a
// line reader hands it out: up to and including its first line feed, or
// all. The search starts at offset from, where no line feed lies before.
size_t report_line_length(const char *text, size_t available, size_t from);

// The length of the line at text (available bytes) that holds a table row
// whose last cell is last, as a line reader hands it out: the cells end at
// the line feed, or at a NUL (the one after the line, or one inside it,
// behind which the line goes on to its line feed).
inline size_t report_row_line_length(const char *text, size_t available, const ReportCell *last)
{
    size_t end = static_cast<size_t>(last->next - text);
    return text[end] == '\n' ? end + 1 : report_line_length(text, available, end);
}

#endif

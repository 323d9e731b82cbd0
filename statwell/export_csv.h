// The CSV export's writer for the report walk (report_walk.h): each table
// of the report one CSV table (RFC 4180), an empty line between two; lines
// ended by CRLF; a field in double quotes when it holds a quote (doubled),
// a comma, a CR or a LF. A cell that spans columns is followed by an empty
// field for each column more, so that the columns stay in line. Text lines
// have no place in CSV and are left out.
#ifndef STATWELL_EXPORT_CSV_H
#define STATWELL_EXPORT_CSV_H

#include <cstddef>

#include "statwell/report_cells.h"

// The CSV writer's record.
struct CsvWriter {
    char *out;           // the row being built, in the page output's room
    size_t used;         // of the row's bytes
    int tables_written;  // the next table is set off by an empty line
};

// Starts the export: no table written.
void csv_start(CsvWriter *writer);

void report_write_row_open(CsvWriter *writer, const char *line, size_t available, int opens_table, int header);
void report_write_cell(CsvWriter *writer, const ReportCell *cell);
void report_write_row_close(CsvWriter *writer, const ReportCell *last);
void report_write_text(CsvWriter *writer, const char *line, size_t length, int closes_table);

// Puts the cell's text as one CSV field at out; returns the bytes put. At
// most csv_field_size(length) bytes.
size_t csv_put_field(char *out, const char *text, size_t length, unsigned int seen);

// The most bytes csv_put_field puts for a text of length bytes: each byte
// at most three (U+FFFD for one byte), the quotes and the leading '\''.
constexpr size_t csv_field_size(size_t length)
{
    return 3 * length + 3;
}

#endif

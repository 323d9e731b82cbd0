// The JSON export's writer for the report walk (report_walk.h): the report
// as one JSON document (RFC 8259), written as the report is read:
//   {"report": "OPERATION", "parts": [PART, ...]}
// in the report's order, each PART either a run of text lines
//   {"text": ["LINE", ...]}
// or a table
//   {"header": [ROW, ...], "rows": [ROW, ...]}
// whose header rows (none, one, or more in a chain) are those the HTML
// table shows as header rows. A ROW is an array of cell texts; a cell that
// spans columns is followed by an empty text for each column more, so that
// the columns stay in line. Texts are the report's UTF-8; a byte that is
// not part of a well-formed UTF-8 sequence becomes U+FFFD (utf8_text.h).
#ifndef STATWELL_EXPORT_JSON_H
#define STATWELL_EXPORT_JSON_H

#include <cstddef>

#include "statwell/report_cells.h"

// What the document holds open: nothing yet, a run of text lines, a
// table's header rows, a table's other rows.
enum JsonPart { no_part, text_part, header_part, rows_part };

// The JSON writer's record.
struct JsonWriter {
    char *out;           // the row being built, in the page output's room
    size_t used;         // of the row's bytes
    JsonPart open_part;  // what the document holds open
    int parts_written;   // parts begun so far
    int items_written;   // items of the open part's array so far
};

// Starts the document of the report named report.
void json_start(JsonWriter *writer, const char *report);

// Ends the document.
void json_end(JsonWriter *writer);

void report_write_row_open(JsonWriter *writer, const char *line, size_t available, int opens_table, int header);
void report_write_cell(JsonWriter *writer, const ReportCell *cell);
void report_write_row_close(JsonWriter *writer, const ReportCell *last);
void report_write_text(JsonWriter *writer, const char *line, size_t length, int closes_table);

#endif

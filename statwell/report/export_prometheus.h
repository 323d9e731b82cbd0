// The Prometheus writer for the report walk (report_walk.h): the report's
// numbers in the text exposition format (version 0.0.4), one family,
//   statwell_report_value{operation="OP",table="T",row="R",column="C"} V
// a gauge, then statwell_report_samples, the count of its samples.
//
// - A sample is a table cell but a row's first one whose text is a number:
//   an optional sign, digits (at most 64), an optional fraction after one
//   point, an optional exponent (e or E, an optional sign, one or two
//   digits); then nothing, or '%', or one blank and a unit word (a letter,
//   then letters, digits or '/', at most 16 bytes), which becomes a "unit"
//   label.
// - table: the last text line before the table that is not blank, trimmed;
//   row: the row's first cell without a trailing ':'; column: the texts of
//   the header cells above the column, joined by one blank (a spanning
//   header cell counts for each column it covers), or the column's number
//   from 1, the row's first column 1, where no header cell covers it (so
//   in every column of a table without a header row).
// - Label values keep at most the first 128 bytes of their text, so that
//   a sample stays short however long the report's texts; they are
//   escaped (\\, \", \n), and bytes that are not well-formed UTF-8 become
//   U+FFFD.
// - No two samples are one series: a sample whose labels an earlier one
//   already had gets an "index" label, its place among the samples from 1.
//   The series are told apart by hashes kept in a table of fixed size:
//   once it holds prometheus_series_slots / 4 * 3 of them (12,288), every
//   later sample gets its index too.
#ifndef STATWELL_EXPORT_PROMETHEUS_H
#define STATWELL_EXPORT_PROMETHEUS_H

#include <cstddef>
#include <cstdint>

#include "statwell/report/byte_masks.h"
#include "statwell/report/render_report.h"
#include "statwell/report/report_cells.h"

// The content type of the exposition format.
inline constexpr char prometheus_content_type[] = "text/plain; version=0.0.4; charset=utf-8";

// The sizes of what the writer keeps: a table's name; the header cells of
// a table and their texts (what goes beyond is left out); the series seen,
// as hashes (when they fill three quarters, every later sample is taken
// for one seen, and gets its index).
enum {
    prometheus_label_kept = 128,
    prometheus_unit_longest = 16,
    prometheus_name_size = reply_line_size,
    prometheus_header_cells = 1024,
    prometheus_header_size = 4 * reply_line_size,
    prometheus_series_slots = 1 << 14,
    prometheus_part_size = 3 * prometheus_label_kept + 32,
    prometheus_columns = reply_line_size + 2,
    prometheus_column_parts_size = 1 << 16,
};

// A column's label as written (,column="..."), kept for the rows of a
// table: where it lies in the parts' buffer, and its hash.
struct PrometheusColumn {
    unsigned int generation;  // the state's at the time; another: not kept
    unsigned int offset, length;
    uint64_t hash;
};

// A header cell: the columns it covers, its text in the headers' buffer.
struct PrometheusHeader {
    unsigned int first, last;
    unsigned int offset, length;
};

// What the writer keeps over the report.
struct PrometheusState {
    const char *operation;
    size_t operation_length;
    char table[prometheus_name_size];
    size_t table_length;
    PrometheusHeader headers[prometheus_header_cells];
    size_t header_count;
    char header_text[prometheus_header_size];
    size_t header_used;
    int header_row;           // the row being walked is a header row
    unsigned int column;      // of the next cell, from 1
    // What every sample of the table, the row, the column begins with, as
    // written, with their hashes.
    char prefix[2 * prometheus_part_size];  // the name, operation and table
    size_t prefix_length;
    char row_part[prometheus_part_size];
    size_t row_part_length;
    uint64_t row_hash;  // of the table and the row
    unsigned int generation;  // a new one for each table and header row
    PrometheusColumn columns[prometheus_columns];
    char column_parts[prometheus_column_parts_size];
    size_t column_parts_used;
    unsigned long long samples;
    uint64_t series[prometheus_series_slots];  // 0: free
    size_t series_count;
};

// The Prometheus writer's record: its state lies apart, so that the walk's
// copies of the record stay small.
struct PrometheusWriter {
    PrometheusState *state;
};

// The length of the number at the start of text (length bytes) as above,
// and in *unit and *unit_length its unit ('%' or the word; none: length
// 0), when the whole text is a sample's; else 0.
size_t prometheus_number(const char *text, size_t length, const char **unit, size_t *unit_length);

// Starts the exposition of the report named operation.
void prometheus_start(PrometheusWriter *writer, const char *operation);

// Ends it: the count of the samples.
void prometheus_end(PrometheusWriter *writer);

void report_write_row_open(PrometheusWriter *writer, const char *line, size_t available, int opens_table, int header);
void report_write_cell(PrometheusWriter *writer, const ReportCell *cell);
void report_write_row_close(PrometheusWriter *writer, const ReportCell *last);
void report_write_text(PrometheusWriter *writer, const char *line, size_t length, int closes_table);
// The samples are always taken cell by cell.
inline int report_write_row_whole(PrometheusWriter *, const char *, const ByteMasks *)
{
    return 0;
}

#endif

// The fleet page's table, made of the proxies' kept replies: one row for
// each row label that holds a number in any proxy's report, with each
// proxy's value side by side, in the order of the first report that has
// the label. A proxy whose reply is no 200 gets its cause instead.
#ifndef STATWELL_FLEET_TABLE_H
#define STATWELL_FLEET_TABLE_H

#include <cstddef>

#include "statwell/proxy/fleet_query.h"

// A text inside a proxy's kept reply, not terminated.
struct FleetText {
    const char *text;
    size_t length;
};

// One row: its label, and one value per proxy (length 0: none).
struct FleetRow {
    FleetText label;
    FleetText *values;  // heap, one per proxy
};

struct FleetTable {
    size_t columns;   // proxies
    FleetRow *rows;   // heap
    size_t count;     // rows
    size_t capacity;  // of rows
    size_t *index;    // heap: hash of a label -> row + 1, 0 free
    size_t slots;     // of index, a power of two
};

// Reads a body line (length bytes, its line end included or not) as the
// fleet reads it: its fields are the texts between tabs, white space
// trimmed off their ends; the label is the first field that is not empty,
// without a trailing ':'; the value the first field after it that is a
// number as the metrics read one (prometheus_number). Returns 1 with both set, or 0 when the line
// has no such label and value. A NUL ends the line's text.
int fleet_line_value(const char *line, size_t length, FleetText *label, FleetText *value);

// Starts an empty table for columns proxies.
void fleet_table_start(FleetTable *table, size_t columns);

// Reads the kept reply of the proxy of column into the table: a readable
// 200 status line, the header block to its blank line, then the body's
// lines; a label met twice in one reply keeps its first value. A reply
// that is no 200 sets the proxy's cause to fleet_status and its reason to
// the status it gave.
void fleet_table_read(FleetTable *table, size_t column, FleetProxy *proxy);

// Gives back what the table holds (not the replies its texts lie in).
void fleet_table_release(FleetTable *table);

#endif

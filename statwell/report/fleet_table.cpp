/*
 * Merges the replies of several proxies into one table, with a row for each label and a column for
 * each reply. fleet_table_start comes first, then fleet_table_read once per reply with that
 * reply's column, and fleet_table_release last. A reply whose status is 200 has its body taken
 * line by line: fleet_line_value picks out a label and a number, and row_of finds or makes the row
 * through a hash index. Labels and values are pointers into the reply buffers, not copies, so the
 * replies must stay unchanged and in place while the table is in use.
 */
#include "statwell/report/fleet_table.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/reply/reply_lines.h"
#include "statwell/report/export_prometheus.h"
#include "statwell/report/report_cells.h"

namespace {

// Trims white space off both ends of the field.
FleetText trimmed(const char *start, const char *end)
{
    while (start < end && is_white_space(static_cast<unsigned char>(*start)))
        start++;
    while (end > start && is_white_space(static_cast<unsigned char>(end[-1])))
        end--;
    return FleetText{start, static_cast<size_t>(end - start)};
}

// FNV-1a of the label's bytes.
size_t label_hash(FleetText label)
{
    // The 64-bit start value is cut to the width of size_t. Labels that share a hash are told
    // apart by same_text.
    size_t hash = 14695981039346656037ULL & static_cast<size_t>(-1);
    for (size_t i = 0; i < label.length; i++) {
        hash ^= static_cast<unsigned char>(label.text[i]);
        hash *= static_cast<size_t>(1099511628211ULL);
    }
    return hash;
}

int same_text(FleetText a, FleetText b)
{
    return a.length == b.length && memcmp(a.text, b.text, a.length) == 0;
}

// Makes the index twice as large and puts every row into it again.
void grow_index(FleetTable *table)
{
    // The old index can go first because the rows hold all that is needed to rebuild it. Labels in
    // the rows are distinct, so a free slot is looked for without comparing texts.
    xrelease(table->index);
    table->slots *= 2;
    table->index = static_cast<size_t *>(xcalloc(static_cast<int>(table->slots), sizeof *table->index));
    for (size_t row = 0; row < table->count; row++) {
        size_t slot = label_hash(table->rows[row].label) & (table->slots - 1);
        while (table->index[slot] != 0)
            slot = (slot + 1) & (table->slots - 1);
        table->index[slot] = row + 1;
    }
}

// The row of the label, made at the table's end when it has none.
FleetRow *row_of(FleetTable *table, FleetText label)
{
    // The mask works as a remainder only while slots is a power of two. A slot holds the row's
    // number plus one, with 0 for free, so it stays right when the rows move.
    size_t slot = label_hash(label) & (table->slots - 1);
    for (; table->index[slot] != 0; slot = (slot + 1) & (table->slots - 1)) {
        FleetRow *row = &table->rows[table->index[slot] - 1];
        if (same_text(row->label, label))
            return row;
    }
    if (table->count == table->capacity) {
        table->capacity *= 2;
        // The rows may move here, so a FleetRow pointer from an earlier call must not be kept
        // across this one.
        table->rows = static_cast<FleetRow *>(xresize(table->rows, table->capacity * sizeof *table->rows));
    }
    FleetRow *row = &table->rows[table->count++];
    row->label = label;
    // Zeroed entries matter: a null text marks a column that has no value yet.
    row->values = static_cast<FleetText *>(xcalloc(static_cast<int>(table->columns), sizeof *row->values));
    table->index[slot] = table->count;
    // Keeping at least half the slots free ends every probe at a free one. With 128 slots the 65th
    // row makes 130 > 128, and the index grows to 256.
    if (2 * table->count > table->slots)
        grow_index(table);
    return row;
}

// Reads the status line at the reply's start. Returns the code, or -1
// (reason "sent no readable status line") with the proxy's reason set for
// anything but 200.
int read_status(FleetProxy *proxy, size_t length)
{
    char line[reply_line_size];
    if (length > sizeof line - 1)
        length = sizeof line - 1;
    memcpy(line, proxy->reply, length);
    line[length] = '\0';
    length = reply_line_cut_at(line, length, '\0');
    length = reply_line_cut_at(line, length, '\r');
    const char *reason = nullptr;
    size_t reason_length = 0;
    int code = reply_status_read(line, length, &reason, &reason_length);
    if (code == 200)
        return code;
    proxy->cause = fleet_status;
    if (code < 0) {
        snprintf(proxy->reason, sizeof proxy->reason, "sent no readable status line");
    } else {
        // The reason phrase is the proxy's: only its visible ASCII is shown.
        char shown[64];
        size_t kept = 0;
        for (size_t i = 0; i < reason_length && kept < sizeof shown - 1; i++)
            if (reason[i] >= ' ' && reason[i] < 0x7F)
                shown[kept++] = reason[i];
        shown[kept] = '\0';
        snprintf(proxy->reason, sizeof proxy->reason, "answered %d %s", code, shown);
    }
    return code;
}

}  // namespace

// Gives the first non-empty field as label and the first later field that is wholly a number as
// value, unit included: "mem:\tused\t12 KB\t5%" gives "mem" and "12 KB". On 0 neither output is
// written.
int fleet_line_value(const char *line, size_t length, FleetText *label, FleetText *value)
{
    const char *nul = static_cast<const char *>(memchr(line, '\0', length));
    const char *end = nul ? nul : line + length;
    FleetText found = {nullptr, 0};
    for (const char *field = line; field < end;) {
        const char *stop = static_cast<const char *>(memchr(field, '\t', static_cast<size_t>(end - field)));
        if (stop == nullptr)
            stop = end;
        FleetText text = trimmed(field, stop);
        field = stop + 1;
        if (text.length == 0)
            continue;
        if (found.text == nullptr) {
            // One colon is dropped and the rest trimmed again, so "mem :" and "mem" share a row. A
            // field of just ":" leaves no label, and the line is refused.
            if (text.text[text.length - 1] == ':')
                text = trimmed(text.text, text.text + text.length - 1);
            if (text.length == 0)
                return 0;
            found = text;
            continue;
        }
        const char *unit = nullptr;
        size_t unit_length = 0;
        if (prometheus_number(text.text, text.length, &unit, &unit_length) != 0) {
            *label = found;
            *value = text;
            return 1;
        }
    }
    return 0;
}

void fleet_table_start(FleetTable *table, size_t columns)
{
    table->columns = columns;
    table->count = 0;
    table->capacity = 64;
    table->rows = static_cast<FleetRow *>(xmalloc(table->capacity * sizeof *table->rows));
    // Must be a power of two for the masks in row_of and grow_index.
    table->slots = 128;
    table->index = static_cast<size_t *>(xcalloc(static_cast<int>(table->slots), sizeof *table->index));
}

// column must be below the count given to fleet_table_start, as each row has just that many
// values. A status other than 200 leaves the table untouched.
void fleet_table_read(FleetTable *table, size_t column, FleetProxy *proxy)
{
    const char *at = proxy->reply;
    const char *end = proxy->reply + proxy->used;
    size_t length = report_line_length(at, proxy->used, 0);
    if (read_status(proxy, length) != 200)
        return;
    at += length;
    // The header block ends at a line that is empty but for its line end.
    while (at < end) {
        length = report_line_length(at, static_cast<size_t>(end - at), 0);
        const char *line = at;
        at += length;
        if ((length == 1 && line[0] == '\n') || (length == 2 && line[0] == '\r' && line[1] == '\n'))
            break;
    }
    // A reply without an empty line was used up by the header loop and adds no rows.
    while (at < end) {
        length = report_line_length(at, static_cast<size_t>(end - at), 0);
        // The last line of a reply read no further than its first bytes
        // may be cut inside its value.
        if (proxy->used == fleet_reply_size && at[length - 1] != '\n')
            break;
        FleetText label;
        FleetText value;
        if (fleet_line_value(at, length, &label, &value)) {
            FleetRow *row = row_of(table, label);
            // When a label comes up again in the same reply, its first value stays.
            if (row->values[column].text == nullptr)
                row->values[column] = value;
        }
        at += length;
    }
}

// Frees the rows and index but not the texts, which lie in the replies. The table needs
// fleet_table_start again before another read, since row_of looks into the index at once.
void fleet_table_release(FleetTable *table)
{
    for (size_t r = 0; r < table->count; r++)
        xrelease(table->rows[r].values);
    xrelease(table->rows);
    xrelease(table->index);
    table->rows = nullptr;
    table->index = nullptr;
    table->count = 0;
}

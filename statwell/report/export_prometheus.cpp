#include "statwell/report/export_prometheus.h"

#include <cstdio>
#include <cstring>

#include "statwell/pages/page_output.h"
#include "statwell/report/utf8_text.h"

namespace {

inline constexpr char value_family[] = "statwell_report_value";

// The most bytes of a report's text that one label value keeps: a longer
// one is cut, so that one sample, however long the report's texts, takes
// little more than its number.
enum { label_kept = prometheus_label_kept };

// The most a column's label takes: every header text and a blank between
// two.
enum { column_label_size = prometheus_header_size + prometheus_header_cells + 16 };

// The most one sample takes: its name, each label value at most three
// bytes for one (U+FFFD or an escape), the labels' names and quotes, the
// value (at most 64 digits, a point, 64 digits and an exponent), the
// index.
enum { sample_size = sizeof value_family + 6 * (3 * label_kept + 16) + 160 };

int is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The digits at text[*at] on, at most most of them; returns how many.
size_t digits_at(const unsigned char *text, size_t length, size_t *at, size_t most)
{
    size_t from = *at;
    while (*at < length && is_digit(text[*at]))
        (*at)++;
    size_t count = *at - from;
    return count <= most ? count : 0;
}

// Puts the text as a label value at out (escaped, U+FFFD for what is not
// UTF-8); returns the bytes put.
size_t put_label_value(char *out, const char *text, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    size_t n = 0;
    while (p < end) {
        if (*p < 0x80) {
            if (*p == '\\' || *p == '"' || *p == '\n')
                out[n++] = '\\';
            out[n++] = *p == '\n' ? 'n' : static_cast<char>(*p);
            p++;
            continue;
        }
        n += utf8_put_sequence(out + n, &p, end);
    }
    return n;
}

// Puts a label: ,name="value" (no comma first when first is set).
size_t put_label(char *out, int first, const char *name, const char *value, size_t length)
{
    if (length > label_kept)
        length = label_kept;
    size_t n = 0;
    if (!first)
        out[n++] = ',';
    size_t name_length = strlen(name);
    memcpy(out + n, name, name_length);
    n += name_length;
    out[n++] = '=';
    out[n++] = '"';
    n += put_label_value(out + n, value, length);
    out[n++] = '"';
    return n;
}

// The column's label: the header cells' texts that cover it, joined by one
// blank, into text (column_label_size bytes); or its number.
size_t column_label(const PrometheusState *state, unsigned int column, char *text)
{
    size_t n = 0;
    for (size_t i = 0; i < state->header_count; i++) {
        const PrometheusHeader *header = &state->headers[i];
        if (column < header->first || column > header->last)
            continue;
        if (n > 0)
            text[n++] = ' ';
        memcpy(text + n, state->header_text + header->offset, header->length);
        n += header->length;
    }
    if (n == 0)
        n = static_cast<size_t>(snprintf(text, column_label_size, "%u", column));
    return n;
}

// Puts the number in decimal at out; returns the digits put (at most 20).
size_t put_decimal(char *out, unsigned long long number)
{
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    for (size_t i = 0; i < count; i++)
        out[i] = digits[count - 1 - i];
    return count;
}

// The FNV-1a hash of the label text as it is written (cut), continuing
// from hash, and a separator that no text holds.
uint64_t text_hash(uint64_t hash, const char *text, size_t length)
{
    size_t kept = length < label_kept ? length : static_cast<size_t>(label_kept);
    for (size_t j = 0; j < kept; j++)
        hash = (hash ^ static_cast<unsigned char>(text[j])) * 1099511628211ull;
    return (hash ^ 0x100u) * 1099511628211ull;
}

inline constexpr uint64_t hash_start = 14695981039346656037ull;

// The hash of a series from its parts' hashes, never 0.
uint64_t series_hash(uint64_t row_hash, uint64_t column_hash, uint64_t unit_hash)
{
    uint64_t hash = ((row_hash ^ column_hash) * 1099511628211ull ^ unit_hash) * 1099511628211ull;
    return hash != 0 ? hash : 1;
}

// The column's label as written and its hash: kept from an earlier row of
// the table, or made (and kept while the parts' buffer has room). Gives
// the text, in the state or in spare (prometheus_part_size bytes).
const char *column_part(PrometheusState *state, unsigned int column, char *spare, size_t *length, uint64_t *hash)
{
    PrometheusColumn *kept = column < prometheus_columns ? &state->columns[column] : nullptr;
    if (kept != nullptr && kept->generation == state->generation) {
        *length = kept->length;
        *hash = kept->hash;
        return state->column_parts + kept->offset;
    }
    char text[column_label_size];
    size_t text_length = column_label(state, column, text);
    *hash = text_hash(hash_start, text, text_length);
    *length = put_label(spare, 0, "column", text, text_length);
    if (kept != nullptr && *length <= prometheus_column_parts_size - state->column_parts_used) {
        kept->generation = state->generation;
        kept->offset = static_cast<unsigned int>(state->column_parts_used);
        kept->length = static_cast<unsigned int>(*length);
        kept->hash = *hash;
        memcpy(state->column_parts + state->column_parts_used, spare, *length);
        state->column_parts_used += *length;
    }
    return spare;
}

// Whether the series was written before; notes it when not. A full table
// takes every series for one seen.
int series_seen(PrometheusState *state, uint64_t hash)
{
    if (state->series_count >= prometheus_series_slots / 4 * 3)
        return 1;
    size_t slot = static_cast<size_t>(hash) & (prometheus_series_slots - 1);
    while (state->series[slot] != 0) {
        if (state->series[slot] == hash)
            return 1;
        slot = (slot + 1) & (prometheus_series_slots - 1);
    }
    state->series[slot] = hash;
    state->series_count++;
    return 0;
}

// Writes the cell's sample, if it is one.
void write_sample(PrometheusState *state, const ReportCell *cell, unsigned int column)
{
    const char *unit = nullptr;
    size_t unit_length = 0;
    size_t number = prometheus_number(cell->text, cell->length, &unit, &unit_length);
    if (number == 0)
        return;
    char spare[prometheus_part_size];
    size_t column_length = 0;
    uint64_t column_hash = 0;
    const char *column_text = column_part(state, column, spare, &column_length, &column_hash);
    uint64_t unit_hash = unit_length > 0 ? text_hash(hash_start, unit, unit_length) : 0;
    int seen = series_seen(state, series_hash(state->row_hash, column_hash, unit_hash));
    state->samples++;
    char *out = page_output_room(sample_size);
    memcpy(out, state->prefix, state->prefix_length);
    size_t n = state->prefix_length;
    memcpy(out + n, state->row_part, state->row_part_length);
    n += state->row_part_length;
    memcpy(out + n, column_text, column_length);
    n += column_length;
    if (unit_length > 0)
        n += put_label(out + n, 0, "unit", unit, unit_length);
    if (seen) {
        memcpy(out + n, ",index=\"", 8);
        n += 8;
        n += put_decimal(out + n, state->samples);
        out[n++] = '"';
    }
    out[n++] = '}';
    out[n++] = ' ';
    memcpy(out + n, cell->text, number);
    n += number;
    out[n++] = '\n';
    page_output_add(n);
}

}  // namespace

size_t prometheus_number(const char *text, size_t length, const char **unit, size_t *unit_length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t at = length > 0 && (p[0] == '+' || p[0] == '-') ? 1 : 0;
    if (digits_at(p, length, &at, 64) == 0)
        return 0;
    if (at < length && p[at] == '.') {
        at++;
        if (digits_at(p, length, &at, 64) == 0)
            return 0;
    }
    if (at < length && (p[at] == 'e' || p[at] == 'E')) {
        at++;
        if (at < length && (p[at] == '+' || p[at] == '-'))
            at++;
        if (digits_at(p, length, &at, 2) == 0)
            return 0;
    }
    size_t number = at;
    *unit = nullptr;
    *unit_length = 0;
    if (at == length)
        return number;
    if (p[at] == '%' && at + 1 == length) {
        *unit = text + at;
        *unit_length = 1;
        return number;
    }
    if (p[at] != ' ' || at + 1 == length || !is_letter(p[at + 1]))
        return 0;
    if (length - at - 1 > prometheus_unit_longest)
        return 0;
    for (size_t i = at + 1; i < length; i++)
        if (!is_letter(p[i]) && !is_digit(p[i]) && p[i] != '/')
            return 0;
    *unit = text + at + 1;
    *unit_length = length - at - 1;
    return number;
}

void prometheus_start(PrometheusWriter *writer, const char *operation)
{
    PrometheusState *state = writer->state;
    state->operation = operation;
    state->operation_length = strnlen(operation, label_kept);
    state->table_length = 0;
    state->header_count = 0;
    state->header_used = 0;
    state->header_row = 0;
    state->samples = 0;
    state->generation = 1;
    memset(state->columns, 0, sizeof state->columns);
    state->column_parts_used = 0;
    memset(state->series, 0, sizeof state->series);
    state->series_count = 0;
    page_output_text("# HELP statwell_report_value A number in a cell of the report's tables.\n"
                     "# TYPE statwell_report_value gauge\n");
}

void prometheus_end(PrometheusWriter *writer)
{
    char line[160];
    snprintf(line, sizeof line,
             "# HELP statwell_report_samples The samples of statwell_report_value written.\n"
             "# TYPE statwell_report_samples gauge\nstatwell_report_samples %llu\n",
             writer->state->samples);
    page_output_text(line);
}

void report_write_row_open(PrometheusWriter *writer, const char *, size_t, int opens_table, int header)
{
    PrometheusState *state = writer->state;
    if (opens_table) {
        state->header_count = 0;
        state->header_used = 0;
        size_t n = sizeof value_family - 1;
        memcpy(state->prefix, value_family, n);
        state->prefix[n++] = '{';
        n += put_label(state->prefix + n, 1, "operation", state->operation, state->operation_length);
        n += put_label(state->prefix + n, 0, "table", state->table, state->table_length);
        state->prefix_length = n;
    }
    if (opens_table || header) {
        state->generation++;  // the columns' labels change
        state->column_parts_used = 0;
    }
    state->header_row = header;
    state->column = 1;
}

// A header row's cells are kept; in other rows the first cell is the
// label, and each other cell a sample if it is a number.
void report_write_cell(PrometheusWriter *writer, const ReportCell *cell)
{
    PrometheusState *state = writer->state;
    unsigned int column = state->column;
    state->column = column + cell->span;
    if (state->header_row) {
        if (state->header_count == prometheus_header_cells || cell->length == 0 ||
            cell->length > prometheus_header_size - state->header_used)
            return;
        PrometheusHeader *header = &state->headers[state->header_count++];
        header->first = column;
        header->last = column + cell->span - 1;
        header->offset = static_cast<unsigned int>(state->header_used);
        header->length = static_cast<unsigned int>(cell->length);
        memcpy(state->header_text + state->header_used, cell->text, cell->length);
        state->header_used += cell->length;
        return;
    }
    if (column == 1) {
        size_t length = cell->length;
        if (length > 0 && cell->text[length - 1] == ':')
            length--;
        state->row_part_length = put_label(state->row_part, 0, "row", cell->text, length);
        state->row_hash = text_hash(text_hash(hash_start, state->table, state->table_length), cell->text, length);
        return;
    }
    write_sample(state, cell, column);
}

void report_write_row_close(PrometheusWriter *, const ReportCell *) {}

void report_write_text(PrometheusWriter *writer, const char *line, size_t length, int)
{
    PrometheusState *state = writer->state;
    size_t end = report_text_length(line, length);
    size_t start = 0;
    while (start < end && byte_classes.of[static_cast<unsigned char>(line[start])] & (blank | cell_end))
        start++;
    while (end > start && byte_classes.of[static_cast<unsigned char>(line[end - 1])] & (blank | cell_end))
        end--;
    if (end == start)
        return;
    if (end - start > prometheus_name_size)
        end = start + prometheus_name_size;
    memcpy(state->table, line + start, end - start);
    state->table_length = end - start;
}

#include "statwell/export_prometheus.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "statwell/page_headers.h"
#include "statwell/page_output.h"
#include "statwell/render_report.h"
#include "statwell/report_number.h"
#include "statwell/run_clock.h"
#include "statwell/utf8_sequence.h"

namespace {

// The most columns a row can have (a cell for each byte of the longest
// line), and the most bytes of a column's header text kept.
enum { most_columns = reply_line_size, column_name_size = 64 };

// A column's label as it is written, ",column="NAME" with NAME escaped: its
// first quote closes the label before it, whose value the row's head or
// the sample leaves open.
enum { column_label_size = 3 * column_name_size + 16 };

// The label sets that deduplication remembers, in a table of twice as
// many slots: a hash of the labels and how often they were written.
enum { remembered_sets = 16384, set_slots = 2 * remembered_sets };

// The longest start of a sample's line: the name, the operation (a
// request line's worth), the table and the row, each escaped.
enum { head_size = 64 + 3 * 2048 + 3 * reply_line_size, row_head_size = head_size + 3 * reply_line_size + 16 };

struct SeenSet {
    uint64_t hash;
    uint32_t count;
};

// The report being written. A sample's line is the row's head (name,
// operation, table and row, escaped once per row), the column's label
// (escaped once per table), the unit and index labels, the value. The
// hashes that deduplication compares are built along the same pieces.
struct Metrics {
    const char *operation;
    char last_text[reply_line_size];  // the last text line that is not blank
    char head[head_size];             // statwell_report_value{operation="...",table="...",row="
    size_t head_length;
    uint64_t table_hash;
    char row_head[row_head_size];     // the head, the row's label and its quote
    size_t row_head_length;
    int row_positioned;               // the head ends in the row's position label, "LINE:
    uint64_t row_hash;
    size_t columns;                   // named by the open table's header rows
    unsigned int generation;          // of the column labels: a new table or header row counts
    char column_names[most_columns][column_name_size];
    char column_labels[most_columns][column_label_size];
    size_t column_label_lengths[most_columns];
    uint64_t column_hashes[most_columns];
    unsigned int column_generations[most_columns];
    unsigned long long samples;
    unsigned long long line;  // lines of the report so far
    size_t sets;              // remembered in seen
    SeenSet seen[set_slots];
};

Metrics metrics;

// The bytes that stand in a label value as they are: ASCII but the
// backslash, the quote and the line feed.
struct PlainBytes {
    unsigned char of[256];
};

constexpr PlainBytes label_plain_bytes(void)
{
    PlainBytes bytes{};
    for (int c = 0; c < 0x80; c++)
        bytes.of[c] = c != '\\' && c != '"' && c != '\n';
    return bytes;
}

constexpr PlainBytes label_plain = label_plain_bytes();

// Puts length bytes of text at out as a label value's inside: '\' '"' and
// a line feed escaped, a byte that is no UTF-8 as U+FFFD. Returns the bytes
// put, at most three for each byte taken.
size_t put_label_value(char *out, const char *text, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    size_t n = 0;
    while (p < end) {
        // A run of plain ASCII goes in at once.
        const unsigned char *run = p;
        while (p < end && label_plain.of[*p])
            p++;
        memcpy(out + n, run, static_cast<size_t>(p - run));
        n += static_cast<size_t>(p - run);
        if (p == end)
            break;
        if (*p == '\\' || *p == '"') {
            out[n++] = '\\';
            out[n++] = static_cast<char>(*p++);
        } else if (*p == '\n') {
            out[n++] = '\\';
            out[n++] = 'n';
            p++;
        } else {
            int valid = 0;
            size_t size = utf8_sequence(p, static_cast<size_t>(end - p), &valid);
            if (valid)
                memcpy(out + n, p, size);
            else
                memcpy(out + n, "\xEF\xBF\xBD", 3);
            n += valid ? size : 3;
            p += size;
        }
    }
    return n;
}

// Puts the literal text at out; returns its length.
size_t put_text(char *out, const char *text)
{
    size_t length = strlen(text);
    memcpy(out, text, length);
    return length;
}

// Puts the decimal digits of value at out; returns how many.
size_t put_decimal(char *out, unsigned long long value)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; i++)
        out[i] = digits[count - 1 - i];
    return count;
}

// Trims white space off both ends of the length bytes at *text.
void trim(const char **text, size_t *length)
{
    while (*length > 0 && (**text == ' ' || **text == '\t' || **text == '\r'))
        (*text)++, (*length)--;
    while (*length > 0 && ((*text)[*length - 1] == ' ' || (*text)[*length - 1] == '\t' ||
                           (*text)[*length - 1] == '\r'))
        (*length)--;
}

// FNV-1a over the bytes, then a separator that no label holds.
uint64_t hash_bytes(uint64_t hash, const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 1099511628211ULL;
    }
    hash ^= 0x100;
    return hash * 1099511628211ULL;
}

// How often the label set of hash was written, counting this time in; 0
// when the table has just become full and the set is not in it.
uint32_t count_set(uint64_t hash)
{
    size_t slot = static_cast<size_t>(hash) & (set_slots - 1);
    for (; metrics.seen[slot].count != 0; slot = (slot + 1) & (set_slots - 1))
        if (metrics.seen[slot].hash == hash)
            return ++metrics.seen[slot].count;
    if (metrics.sets == remembered_sets)
        return 0;
    metrics.sets++;
    metrics.seen[slot].hash = hash;
    metrics.seen[slot].count = 1;
    return 1;
}

// Writes a family's HELP and TYPE lines.
void family(const char *name, const char *help)
{
    page_output_text("# HELP ");
    page_output_text(name);
    page_output_text(" ");
    page_output_text(help);
    page_output_text("\n# TYPE ");
    page_output_text(name);
    page_output_text(" gauge\n");
}

// The seconds since the run began, as the scrape's duration.
void write_duration(void)
{
    family("statwell_scrape_duration_seconds", "Seconds from the start of the run to the end of the reply.");
    char line[96];
    long long elapsed = run_clock_ms() - run_started_ms;
    snprintf(line, sizeof line, "statwell_scrape_duration_seconds %lld.%03lld\n", elapsed / 1000, elapsed % 1000);
    page_output_text(line);
}

// Opens a table labelled by the last text line: its head, its hash, no
// columns named.
void open_table(void)
{
    char *out = metrics.head;
    size_t n = put_text(out, "statwell_report_value{operation=\"");
    n += put_label_value(out + n, metrics.operation, strlen(metrics.operation));
    n += put_text(out + n, "\",table=\"");
    size_t table_length = strlen(metrics.last_text);
    n += put_label_value(out + n, metrics.last_text, table_length);
    n += put_text(out + n, "\",row=\"");
    metrics.head_length = n;
    metrics.table_hash = hash_bytes(14695981039346656037ULL, metrics.last_text, table_length);
    metrics.columns = 0;
    metrics.generation++;
}

void prometheus_start(const char *report)
{
    metrics.operation = report;
    metrics.last_text[0] = '\0';
    metrics.samples = 0;
    metrics.line = 0;
    metrics.sets = 0;
    metrics.generation++;
    memset(metrics.seen, 0, sizeof metrics.seen);
    open_table();
    family("statwell_report_value", "A number of a report's table, by operation, table, row and column.");
}

// Adds a header row's cells to the names of the columns they cover.
void add_header_row(const ReportCell *cells, size_t count)
{
    size_t column = 0;
    for (size_t i = 0; i < count && column < most_columns; i++) {
        for (unsigned int s = 0; s < cells[i].span && column < most_columns; s++, column++) {
            char *name = metrics.column_names[column];
            if (column >= metrics.columns)
                name[0] = '\0';
            if (cells[i].length == 0)
                continue;
            size_t used = strlen(name);
            if (used > 0 && used < column_name_size - 1)
                name[used++] = ' ';
            size_t take = cells[i].length;
            if (take > column_name_size - 1 - used)
                take = column_name_size - 1 - used;
            memcpy(name + used, cells[i].text, take);
            name[used + take] = '\0';
        }
    }
    if (column > metrics.columns)
        metrics.columns = column;
    metrics.generation++;
}

// Makes the column's label and hash ready for this table's rows: its
// header text, or its number from 1 in a table without header rows.
void prepare_column(size_t column)
{
    char number[24];
    const char *name = number;
    if (metrics.columns > 0)
        name = column < metrics.columns ? metrics.column_names[column] : "";
    else
        snprintf(number, sizeof number, "%zu", column + 1);
    size_t length = strlen(name);
    char *out = metrics.column_labels[column];
    size_t n = put_text(out, "\",column=\"");
    n += put_label_value(out + n, name, length);
    out[n++] = '"';
    metrics.column_label_lengths[column] = n;
    metrics.column_hashes[column] = hash_bytes(0x9E3779B97F4A7C15ULL, name, length);
    metrics.column_generations[column] = metrics.generation;
}

// Whether the number (length bytes) is one that a float holds: a value
// beyond the largest double is no sample Prometheus takes. Only a number
// of more than 300 digits or with an exponent can be.
int fits_a_double(const char *number, size_t length)
{
    if (length <= 300 && memchr(number, 'e', length) == nullptr && memchr(number, 'E', length) == nullptr)
        return 1;
    char copy[reply_line_size];
    if (length > sizeof copy - 1)
        return 0;
    memcpy(copy, number, length);
    copy[length] = '\0';
    errno = 0;
    double value = strtod(copy, nullptr);
    return errno != ERANGE && value == value;
}

// Whether the length bytes (at least one) are all decimal digits.
inline int all_digits(const char *text, size_t length)
{
    if (length == 0)
        return 0;
    for (size_t i = 0; i < length; i++)
        if (static_cast<unsigned char>(text[i] - '0') > 9)
            return 0;
    return 1;
}

// Writes the sample of one cell, the position'th of its row, in column.
void write_sample(const ReportCell *cell, size_t column, size_t position)
{
    size_t number_length = 0;
    const char *unit = nullptr;
    // A cell of numeric_chars alone holds no exponent (report_cells.h);
    // one of digits alone, the most common, needs no closer look.
    if (column >= most_columns)
        return;
    if (!(cell->seen & not_numeric) && cell->length <= 300 && all_digits(cell->text, cell->length)) {
        number_length = cell->length;
        unit = cell->text + cell->length;
    } else if (!report_number_read(cell->text, cell->length, &number_length, &unit) ||
               ((number_length > 300 || (cell->seen & not_numeric)) && !fits_a_double(cell->text, number_length))) {
        return;
    }
    if (metrics.column_generations[column] != metrics.generation)
        prepare_column(column);
    size_t unit_length = static_cast<size_t>(cell->text + cell->length - unit);
    // Once every remembered set is taken, no sample is looked up: the
    // row's head holds its position, and the sample adds its cell's.
    uint32_t count = 0;
    if (metrics.sets < remembered_sets) {
        uint64_t hash = metrics.row_hash * 0x100000001B3ULL + metrics.column_hashes[column];
        if (unit_length > 0)
            hash = hash_bytes(hash, unit, unit_length);
        count = count_set(hash);
    }

    char *out = page_output_room(metrics.row_head_length + column_label_size + 4 * cell->length + 96);
    size_t n = metrics.row_head_length;
    memcpy(out, metrics.row_head, n);
    if (metrics.row_positioned || count == 0) {
        if (!metrics.row_positioned) {
            n += put_text(out + n, "\",position=\"");
            n += put_decimal(out + n, metrics.line);
            out[n++] = ':';
        }
        n += put_decimal(out + n, position + 1);
    }
    memcpy(out + n, metrics.column_labels[column], metrics.column_label_lengths[column]);
    n += metrics.column_label_lengths[column];
    if (unit_length > 0) {
        n += put_text(out + n, ",unit=\"");
        n += put_label_value(out + n, unit, unit_length);
        out[n++] = '"';
    }
    if (count > 1) {
        n += put_text(out + n, ",index=\"");
        n += put_decimal(out + n, count);
        out[n++] = '"';
    }
    out[n++] = '}';
    out[n++] = ' ';
    memcpy(out + n, cell->text, number_length);
    n += number_length;
    out[n++] = '\n';
    page_output_add(n);
    metrics.samples++;
}

void prometheus_row(const ReportCell *cells, size_t count, int opens_table, int header)
{
    metrics.line++;
    if (opens_table)
        open_table();
    if (header) {
        add_header_row(cells, count);
        return;
    }
    if (count == 0)
        return;
    const char *row = cells[0].text;
    size_t row_length = cells[0].length;
    if (row_length > 0 && row[row_length - 1] == ':') {
        row_length--;
        trim(&row, &row_length);
    }
    memcpy(metrics.row_head, metrics.head, metrics.head_length);
    size_t n = metrics.head_length;
    n += put_label_value(metrics.row_head + n, row, row_length);
    metrics.row_positioned = metrics.sets == remembered_sets;
    if (metrics.row_positioned) {
        n += put_text(metrics.row_head + n, "\",position=\"");
        n += put_decimal(metrics.row_head + n, metrics.line);
        metrics.row_head[n++] = ':';
    } else {
        metrics.row_hash = hash_bytes(metrics.table_hash, row, row_length);
    }
    metrics.row_head_length = n;
    size_t column = cells[0].span;
    for (size_t i = 1; i < count; i++) {
        write_sample(&cells[i], column, i);
        column += cells[i].span;
    }
}

void prometheus_text(const char *line, size_t length)
{
    metrics.line++;
    trim(&line, &length);
    if (length == 0)
        return;
    if (length > sizeof metrics.last_text - 1)
        length = sizeof metrics.last_text - 1;
    memcpy(metrics.last_text, line, length);
    metrics.last_text[length] = '\0';
}

void prometheus_end(void)
{
    char line[96];
    family("statwell_report_samples", "The samples of statwell_report_value in this scrape.");
    snprintf(line, sizeof line, "statwell_report_samples %llu\n", metrics.samples);
    page_output_text(line);
    family("statwell_up", "1 when the proxy answered 200 and its report was read whole, else 0.");
    page_output_text("statwell_up 1\n");
    write_duration();
}

// Writes the CGI header block of a metrics answer of the status.
void write_header_block(PageStatus status, const char *content_type)
{
    printf("Status: %d %s\r\nContent-Type: %s\r\n", static_cast<int>(status), page_status_reason(status),
           content_type);
    print_page_headers();
    fputs("\r\n", stdout);
}

}  // namespace

const ExportWriter prometheus_writer = {prometheus_content_type, "prom", prometheus_start, prometheus_row,
                                        prometheus_text, prometheus_end};

const char *prometheus_failure_cause(const char *message)
{
    struct Cause {
        const char *text;
        int at_start;
        const char *cause;
    };
    static const Cause causes[] = {
        {"Unknown host:", 1, "lookup"},
        {"connect:", 1, "connect"},
        {"send:", 1, "send"},
        {"receive:", 1, "receive"},
        {"setsockopt:", 1, "receive"},
        {"reply ended after", 0, "receive"},
        {"without sending a reply", 0, "empty"},
        {"(STATWELL_CONNECT_TIMEOUT)", 0, "timeout"},
        {"(STATWELL_IDLE_TIMEOUT)", 0, "timeout"},
        {"(STATWELL_REPLY_TIMEOUT)", 0, "timeout"},
        {"(STATWELL_SPOOL_LIMIT)", 0, "spool"},
        {"cannot be kept in a temporary file", 0, "spool"},
        {"fdopen:", 1, "spool"},
    };
    for (const Cause &c : causes)
        if (c.at_start ? strncmp(message, c.text, strlen(c.text)) == 0 : strstr(message, c.text) != nullptr)
            return c.cause;
    return nullptr;
}

void prometheus_failure(const char *cause)
{
    write_header_block(status_ok, prometheus_content_type);
    family("statwell_up", "1 when the proxy answered 200 and its report was read whole, else 0.");
    page_output_text("statwell_up 0\n");
    family("statwell_error", "1 for the cause that kept statwell from reading the proxy's report.");
    page_output_text("statwell_error{cause=\"");
    page_output_text(cause);
    page_output_text("\"} 1\n");
    write_duration();
    page_output_flush();
}

void prometheus_refusal(PageStatus status, const char *message)
{
    write_header_block(status, "text/plain; charset=utf-8");
    page_output_text(message);
    page_output_flush();
}

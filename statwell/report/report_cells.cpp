/*
 * Splits report lines into cells and tells header rows from data rows by looking bytes up in a
 * class table. A cell is scanned once for its stop and its classes together, and is trimmed in a
 * second pass only when that scan met white space. The header test cuts the line at its line feed,
 * then at a NUL, before it looks for a colon or a non-numeric byte.
 */
#include "statwell/report/report_cells.h"

#include <cstring>

void report_cell_trim(ReportCell *cell)
{
    const unsigned char *start = reinterpret_cast<const unsigned char *>(cell->text);
    const unsigned char *end = start + cell->length;
    while (start != end && (byte_classes.of[*start] & blank))
        start++;
    while (end != start && (byte_classes.of[end[-1]] & blank))
        end--;
    // Gathered anew, since a class that only the trimmed bytes had must not count; white space
    // inside the text still sets blank.
    unsigned int seen = 0;
    for (const unsigned char *p = start; p != end; p++)
        seen |= byte_classes.of[*p];
    cell->text = reinterpret_cast<const char *>(start);
    cell->length = static_cast<size_t>(end - start);
    cell->seen = seen;
}

void report_cell_read(const char *text, ReportCell *cell)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    unsigned int seen = 0;
    unsigned int classes;
    while (!((classes = byte_classes.of[*p]) & cell_end)) {
        seen |= classes;
        p++;
    }
    cell->text = text;
    cell->length = static_cast<size_t>(reinterpret_cast<const char *>(p) - text);
    cell->seen = seen;
    cell->stop = reinterpret_cast<const char *>(p);
    cell->span = 1;
    // The first tab only ends the cell and each further one widens it: "a\t\t\tb" gives span 3,
    // with next on the b.
    if (*p == '\t')
        for (p++; *p == '\t'; p++)
            cell->span++;
    cell->next = reinterpret_cast<const char *>(p);
    report_cell_settle(cell);
}

int report_looks_numeric(const char *text, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < length; i++)
        if (byte_classes.of[p[i]] & not_numeric)
            return 0;
    return 1;
}

namespace {

// Whether the length bytes of line hold two adjacent tabs.
int holds_adjacent_tabs(const char *line, size_t length)
{
    // Written as i + 1 < length because length - 1 would wrap round for an empty line.
    for (size_t i = 0; i + 1 < length; i++)
        if (line[i] == '\t' && line[i + 1] == '\t')
            return 1;
    return 0;
}

}  // namespace

int report_table_candidate(ReportTable *table, const char *line, size_t available)
{
    size_t length = report_text_length(line, report_line_length(line, available, 0));
    int header = memchr(line, ':', length) == nullptr && !report_looks_numeric(line, length);
    table->header_continues = header && holds_adjacent_tabs(line, length);
    return header;
}

size_t report_text_length(const char *line, size_t length)
{
    const char *nul = static_cast<const char *>(memchr(line, '\0', length));
    return nul ? static_cast<size_t>(nul - line) : length;
}

size_t report_line_length(const char *text, size_t available, size_t from)
{
    // from must not exceed available, or the count wraps; when they are equal nothing is searched
    // and available is returned.
    const char *line_feed = static_cast<const char *>(memchr(text + from, '\n', available - from));
    return line_feed ? static_cast<size_t>(line_feed - text) + 1 : available;
}

#include "statwell/report_export.h"

#include <cstdio>

#include "common/http_date.h"
#include "common/text.h"
#include "statwell/masked_row.h"
#include "statwell/page_headers.h"
#include "statwell/page_output.h"
#include "statwell/render_menu.h"
#include "statwell/render_report.h"

namespace {

// The cells of one row: every cell but the last takes at least one byte
// and the tab after it, so a line of reply_line_size - 1 bytes holds at
// most reply_line_size / 2 of them.
ReportCell row_cells[reply_line_size / 2 + 1];

}  // namespace

const ExportWriter *report_export_writer(const PageRequest *request)
{
    // Tested before the format, so a menu request that names a format still gets its page.
    if (menu_operation(request->operation))
        return nullptr;
    return request->format == format_csv ? &csv_writer : request->format == format_json ? &json_writer : nullptr;
}

namespace {

// Appends text to name (used bytes of size) with every byte but letters,
// digits, '-', '_' and a '.' that does not begin it made '_', cut at 64
// bytes; fallback for an empty text. Returns the new used.
size_t append_safe_part(char *name, size_t size, size_t used, const char *text, const char *fallback)
{
    enum { longest_part = 64 };
    if (text[0] == '\0')
        text = fallback;
    size_t part = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
         *p != '\0' && part < longest_part && used + 1 < size; p++, part++) {
        int kept = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                   *p == '_' || (*p == '.' && part > 0);
        name[used++] = kept ? static_cast<char>(*p) : '_';
    }
    name[used] = '\0';
    return used;
}

}  // namespace

void report_export_file_name(char *name, size_t size, const PageRequest *request, long long when, const char *extension)
{
    char port[16];
    snprintf(port, sizeof port, "%d", port_or_default(request->port));
    size_t used = 0;
    name[0] = '\0';
    used = append_safe_part(name, size, used, request->host ? request->host : "", "proxy");
    used = append_safe_part(name, size, used, "_", "_");
    used = append_safe_part(name, size, used, port, "0");
    used = append_safe_part(name, size, used, "_", "_");
    used = append_safe_part(name, size, used, request->operation, "report");
    used = append_safe_part(name, size, used, "_", "_");
    used = append_safe_part(name, size, used, format_iso_basic_time(static_cast<time_t>(when)), "time");
    snprintf(name + used, size - used, ".%s", extension);
}

void report_export_headers(const ExportWriter *writer, const PageRequest *request)
{
    char name[256];
    report_export_file_name(name, sizeof name, request, start_time, writer->extension);
    printf("Content-Type: %s\r\nContent-Disposition: attachment; filename=\"%s\"\r\n", writer->content_type, name);
    print_page_headers();
}

namespace {

// The length of a text line's text: up to a NUL in it, without its line
// end.
size_t text_line_text(const char *line, size_t length)
{
    size_t text = report_text_length(line, length);
    // If a NUL cut the text short, the line end lies beyond it and nothing is taken off. Otherwise
    // "ab\r\n" shrinks from 4 to 2, while a '\r' with no '\n' after it stays.
    if (text == length && text > 0 && line[text - 1] == '\n') {
        text--;
        if (text > 0 && line[text - 1] == '\r')
            text--;
    }
    return text;
}

}  // namespace

size_t report_export_line_plain(const char *text, size_t available, const ExportWriter *writer, ReportTable *table)
{
    ReportCell *cell = row_cells;
    if (text[0] != '\t') {
        report_cell_read(text, cell);
        if (*cell->stop == '\t') {
            // Must be read before report_table_row counts this row in, since zero rows is what
            // marks that no table is open.
            int opens_table = table->rows == 0;
            int header = report_table_row(table, text, available);
            // Never more cells than the array holds (see row_cells).
            while (!report_row_ended(cell) && cell + 1 < row_cells + sizeof row_cells / sizeof row_cells[0]) {
                report_cell_read(cell->next, cell + 1);
                cell++;
            }
            // cell rests on the last cell read, not past it, hence the one added.
            size_t count = static_cast<size_t>(cell - row_cells) + 1;
            writer->row(row_cells, count, opens_table, header);
            return report_row_line_length(text, available, cell);
        }
    }
    size_t length = report_line_length(text, available, 0);
    writer->text(text, text_line_text(text, length));
    report_table_text(table);
    return length;
}

size_t report_export_line(const char *text, size_t available, const ExportWriter *writer, ReportTable *table)
{
    ByteMasks masks;
    if (!masked_row_found(text, available, table, &masks))
        return report_export_line_plain(text, available, writer, table);
    (void)report_table_row(table, text, available);  // a data row of an open table
    // A row within the masks' width has at most byte_masks_width / 2 cells.
    static_assert(byte_masks_width / 2 <= sizeof row_cells / sizeof row_cells[0], "a masked row's cells fit");
    ReportCell *cell = row_cells;
    unsigned int next = 0;
    // cell moves on only while the row has not ended, so it is left on the last cell, which both
    // the count and the line length below need.
    while (next = masked_row_cell(text, &masks, next, cell), !masked_row_ended(&masks, next))
        cell++;
    writer->row(row_cells, static_cast<size_t>(cell - row_cells) + 1, 0, 0);
    return report_row_line_length(text, available, cell);
}

void report_export(LineReader *spool, const ExportWriter *writer, const PageRequest *request)
{
    ReportTable table = {0, 0};
    writer->start(request->operation);
    size_t available = 0;
    const char *view;
    // The cells point into the view, so a line is skipped only after the writer has taken it.
    while ((view = line_reader_view(spool, reply_line_size, &available)) != nullptr)
        line_reader_skip(spool, report_export_line(view, available, writer, &table));
    writer->end();
    page_output_flush();
}

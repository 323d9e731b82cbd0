// Reports as one JSON document (RFC 8259), written as the report is read:
//   {"report": "OPERATION", "parts": [PART, ...]}
// in the report's order, each PART either a run of text lines
//   {"text": ["LINE", ...]}
// or a table
//   {"header": [ROW, ...], "rows": [ROW, ...]}
// whose header rows (none, one, or more in a chain) are those the HTML
// table shows as header rows. A ROW is an array of cell texts; a cell that
// spans columns is followed by an empty text for each column more, so that
// the columns stay in line. Texts are the report's UTF-8; a byte that is
// not part of a well-formed UTF-8 sequence becomes U+FFFD.
#include <cstdio>
#include <cstring>

#include "statwell/page_output.h"
#include "statwell/render_report.h"
#include "statwell/report_export.h"
#include "statwell/utf8_sequence.h"

namespace {

// What the document holds open: nothing yet, a run of text lines, a
// table's header rows, a table's other rows.
enum JsonPart { no_part, text_part, header_part, rows_part };

JsonPart open_part = no_part;
int parts_written = 0;  // parts begun so far
int items_written = 0;  // items of the open part's array so far

// The bytes that stand in a JSON string as they are: printable ASCII but
// the quote and the backslash.
struct PlainBytes {
    unsigned char of[256];
};

constexpr PlainBytes plain_bytes(void)
{
    PlainBytes bytes{};
    for (int c = 0x20; c < 0x80; c++)
        bytes.of[c] = c != '"' && c != '\\';
    return bytes;
}

constexpr PlainBytes plain = plain_bytes();

// The most one row's or line's output takes, built in place in the page's
// output buffer: at most reply_line_size - 1 bytes of text, each at most
// six bytes written (\u00XX), two quotes and a comma for each column and
// the brackets.
enum { json_row_size = 6 * reply_line_size + 3 * reply_line_size + 8 };

// Puts text (length bytes) as a JSON string at out; returns the bytes put.
size_t put_string(char *out, const char *text, size_t length)
{
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    size_t n = 0;
    out[n++] = '"';
    while (p < end) {
        // A run of bytes that need nothing goes in at once.
        const unsigned char *run = p;
        while (p < end && plain.of[*p])
            p++;
        memcpy(out + n, run, static_cast<size_t>(p - run));
        n += static_cast<size_t>(p - run);
        if (p == end)
            break;
        if (*p == '"' || *p == '\\') {
            out[n++] = '\\';
            out[n++] = static_cast<char>(*p++);
        } else if (*p < 0x20) {
            memcpy(out + n, "\\u00", 4);
            out[n + 4] = hex[*p >> 4];
            out[n + 5] = hex[*p & 0x0F];
            n += 6;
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
    out[n++] = '"';
    return n;
}

// Adds text (length bytes, of which one line's worth is kept) as a JSON
// string.
void add_string(const char *text, size_t length)
{
    if (length > reply_line_size - 1)
        length = reply_line_size - 1;
    char *out = page_output_room(json_row_size);
    page_output_add(put_string(out, text, length));
}

// Adds the comma before an item of the open part's array.
void next_item(void)
{
    if (items_written++ > 0)
        page_output_bytes(",", 1);
}

// Closes the open part, if any.
void close_part(void)
{
    if (open_part == text_part || open_part == rows_part)
        page_output_text("]}");
    else if (open_part == header_part)
        page_output_text("],\"rows\":[]}");
    open_part = no_part;
}

// Opens a part of the kind: "{\"text\":[" or "{\"header\":[".
void begin_part(JsonPart kind)
{
    close_part();
    page_output_text(parts_written++ > 0 ? ",\n" : "\n");
    page_output_text(kind == text_part ? "{\"text\":[" : "{\"header\":[");
    open_part = kind;
    items_written = 0;
}

void json_start(const char *report)
{
    open_part = no_part;
    parts_written = 0;
    page_output_text("{\"report\":");
    add_string(report, strlen(report));
    page_output_text(",\"parts\":[");
}

void json_row(const ReportCell *cells, size_t count, int opens_table, int header)
{
    if (opens_table)
        begin_part(header_part);
    if (!header && open_part == header_part) {
        page_output_text("],\"rows\":[");
        open_part = rows_part;
        items_written = 0;
    }
    char *row_text = page_output_room(json_row_size);
    size_t n = 0;
    if (items_written++ > 0)
        row_text[n++] = ',';
    row_text[n++] = '[';
    for (size_t i = 0; i < count; i++) {
        if (i > 0)
            row_text[n++] = ',';
        // A cell of numeric_chars alone needs no escape (report_cells.h).
        if (cells[i].seen & not_numeric) {
            n += put_string(row_text + n, cells[i].text, cells[i].length);
        } else {
            row_text[n++] = '"';
            memcpy(row_text + n, cells[i].text, cells[i].length);
            n += cells[i].length;
            row_text[n++] = '"';
        }
        for (unsigned int more = 1; more < cells[i].span; more++) {
            memcpy(row_text + n, ",\"\"", 3);
            n += 3;
        }
    }
    row_text[n++] = ']';
    page_output_add(n);
}

void json_text(const char *line, size_t length)
{
    if (open_part != text_part)
        begin_part(text_part);
    next_item();
    add_string(line, length);
}

void json_end(void)
{
    close_part();
    page_output_text("\n]}\n");
}

}  // namespace

const ExportWriter json_writer = {"application/json; charset=utf-8", "json", json_start, json_row, json_text, json_end};

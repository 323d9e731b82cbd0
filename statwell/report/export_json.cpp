/*
 * Writes the JSON document's frame, text lines and escaped strings to the page output as the
 * report is read. json_start comes first and json_end last; between them, each row or text line
 * first settles which part is open, then adds its item. The record's open_part tells which
 * brackets are still owed and items_written whether the next item needs a comma, so a switch of
 * part must set both.
 */
#include "statwell/report/export_json.h"

#include "statwell/report/utf8_text.h"

namespace {

// Adds text (length bytes, of which one line's worth is kept) as a JSON
// string.
void add_string(const char *text, size_t length)
{
    // The cut keeps the string within json_row_size, which allows six bytes for each byte of one
    // line.
    if (length > reply_line_size - 1)
        length = reply_line_size - 1;
    char *out = page_output_room(json_row_size);
    page_output_add(json_put_string(out, text, length));
}

// Closes the open part, if any.
void close_part(JsonWriter *writer)
{
    // A table that ends while still in its header rows gets an empty rows array, so both keys are
    // present in each table.
    if (writer->open_part == text_part || writer->open_part == rows_part)
        page_output_text("]}");
    else if (writer->open_part == header_part)
        page_output_text("],\"rows\":[]}");
    writer->open_part = no_part;
}

// Opens a part of the kind: "{\"text\":[" or "{\"header\":[".
void begin_part(JsonWriter *writer, JsonPart kind)
{
    close_part(writer);
    page_output_text(writer->parts_written++ > 0 ? ",\n" : "\n");
    page_output_text(kind == text_part ? "{\"text\":[" : "{\"header\":[");
    writer->open_part = kind;
    writer->items_written = 0;
}

// The length of a text line's text: up to a NUL in it, without its line
// end.
size_t text_line_text(const char *line, size_t length)
{
    size_t text = report_text_length(line, length);
    // Only a text that runs to the full length can end in the line's own CR LF; one cut short by a
    // NUL keeps its last bytes. "a\r\n" of length 3 gives 1.
    if (text == length && text > 0 && line[text - 1] == '\n') {
        text--;
        if (text > 0 && line[text - 1] == '\r')
            text--;
    }
    return text;
}

}  // namespace

size_t json_put_string(char *out, const char *text, size_t length)
{
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    size_t n = 0;
    out[n++] = '"';
    while (p < end) {
        // A run of bytes that need nothing goes in at once.
        const unsigned char *run = p;
        while (p < end && json_plain_bytes.of[*p])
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
            // Only bytes from 0x80 up get here, since 0x7F counts as plain. The call takes p by
            // address and moves it past what it read.
            n += utf8_put_sequence(out + n, &p, end);
        }
    }
    out[n++] = '"';
    return n;
}


void json_start(JsonWriter *writer, const char *report)
{
    writer->open_part = no_part;
    writer->parts_written = 0;
    writer->items_written = 0;
    page_output_text("{\"report\":");
    add_string(report, strlen(report));
    page_output_text(",\"parts\":[");
}

void json_end(JsonWriter *writer)
{
    close_part(writer);
    page_output_text("\n]}\n");
}

void json_row_parts(JsonWriter *writer, int opens_table, int header)
{
    // A table that opens with an ordinary row passes through both steps, which gives "header":[]
    // and then the open rows array.
    if (opens_table)
        begin_part(writer, header_part);
    if (!header && writer->open_part == header_part) {
        page_output_text("],\"rows\":[");
        writer->open_part = rows_part;
        writer->items_written = 0;
    }
}

void report_write_text(JsonWriter *writer, const char *line, size_t length, int)
{
    if (writer->open_part != text_part)
        begin_part(writer, text_part);
    if (writer->items_written++ > 0)
        page_output_bytes(",", 1);
    add_string(line, text_line_text(line, length));
}

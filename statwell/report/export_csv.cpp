/*
 * Turns one cell's text into a CSV field: quoting and the formula guard are decided first, from
 * the text as a whole, then one forward pass copies it, doubling quotes and sending bytes from
 * 0x80 up through the UTF-8 check.
 */
#include "statwell/report/export_csv.h"

#include "statwell/report/utf8_text.h"

int csv_plain_number(const char *text, size_t length)
{
    size_t i = length > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    size_t digits = i;
    while (i < length && text[i] >= '0' && text[i] <= '9')
        i++;
    if (i == digits)
        return 0;
    if (i == length)
        return 1;
    if (text[i++] != '.')
        return 0;
    size_t fraction = i;
    while (i < length && text[i] >= '0' && text[i] <= '9')
        i++;
    // A point needs a digit after it: "5.0" passes, "5." does not.
    return i > fraction && i == length;
}

size_t csv_put_field(char *out, const char *text, size_t length, unsigned int seen)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    unsigned int asks = 0;
    if (seen & not_numeric)
        for (size_t i = 0; i < length; i++)
            asks |= csv_bytes.of[p[i]];
    int quoted = (asks & csv_quoted) != 0;
    size_t n = 0;
    if (quoted)
        out[n++] = '"';
    // The guard goes inside the quotes: =A,B becomes "'=A,B", while -5 is a plain number and stays
    // as it is.
    if (length > 0 && csv_formula_start(text[0]) && !csv_plain_number(text, length))
        out[n++] = '\'';
    while (p < end) {
        if (*p < 0x80) {
            out[n++] = static_cast<char>(*p);
            if (*p++ == '"')
                out[n++] = '"';
            continue;
        }
        n += utf8_put_sequence(out + n, &p, end);
    }
    if (quoted)
        out[n++] = '"';
    return n;
}

void csv_start(CsvWriter *writer)
{
    writer->tables_written = 0;
}

/*
 * Works on one line of an HTTP reply at a time: shortens it in place, tests how it ends, matches
 * it against lists of field names and takes a status line apart. The functions hold no state, so
 * the caller sets the order. The string-based tests read up to the terminator, so a line that may
 * hold a NUL has to be cut there first.
 */
#include "statwell/reply_lines.h"

#include <cstring>

#include "common/text.h"

namespace {

// The length of the line's end: 2 for "\r\n", 1 for "\n", 0 for none.
size_t line_end_length(const char *line, size_t length)
{
    if (length == 0 || line[length - 1] != '\n')
        return 0;
    // The length test comes first so that a lone "\n" does not lead to a read before the line's
    // start.
    return length >= 2 && line[length - 2] == '\r' ? 2 : 1;
}

}  // namespace

size_t reply_line_cut_at(char *line, size_t length, char byte)
{
    size_t end = line_end_length(line, length);
    const char *found = static_cast<const char *>(memchr(line, byte, length - end));
    if (found == nullptr)
        return length;
    size_t kept = static_cast<size_t>(found - line);
    // The line end moves up behind the kept text: "ab\rcd\r\n" cut at '\r' becomes "ab\r\n",
    // length 4.
    memmove(line + kept, line + length - end, end);
    kept += end;
    line[kept] = '\0';
    return kept;
}

int reply_line_is_blank(const char *line)
{
    return strcmp(line, "\r\n") == 0 || strcmp(line, "\n") == 0;
}

int reply_line_is_open(const char *line, size_t length)
{
    return length == 0 || line[length - 1] != '\n';
}

int reply_line_names_field(const char *line, const char *name)
{
    // The prefix match must come first: it shows that the line is at least as long as the name, so
    // the index reaches the terminator at worst.
    return starts_with_ignoring_case(line, name) && line[strlen(name)] == ':';
}

namespace {

// Whether the line names one of the count fields.
int names_any(const char *line, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (reply_line_names_field(line, names[i]))
            return 1;
    return 0;
}

}  // namespace

int reply_line_passes_header_block(const char *line, int pass_through)
{
    static const char *const document_fields[] = {"Date", "Server", "Last-Modified", "Expires", "Content-Language"};
    // Content-Type stands outside the list because it counts only with pass_through set.
    return names_any(line, document_fields, sizeof document_fields / sizeof document_fields[0]) ||
           (pass_through && reply_line_names_field(line, "Content-Type"));
}

int reply_line_dropped_from_body(const char *line)
{
    static const char *const dropped_fields[] = {"Set-Cookie", "Location",         "Refresh",
                                                 "Status",     "WWW-Authenticate", "Proxy-Authenticate"};
    return names_any(line, dropped_fields, sizeof dropped_fields / sizeof dropped_fields[0]);
}

int reply_status_read(const char *line, size_t length, const char **reason, size_t *reason_length)
{
    const char *space = strchr(line, ' ');
    if (!starts_with_ignoring_case(line, "HTTP/") || space == nullptr)
        return -1;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(space + 1);
    while (is_white_space(*p))
        p++;
    unsigned long long code = 0;
    const char *after = read_whole_number(reinterpret_cast<const char *>(p), 599, &code);
    // Failure returns before either output is written, so on -1 *reason and *reason_length keep
    // their old values.
    if (after == nullptr || code < 200)
        return -1;
    while (reply_is_blank(*after))
        after++;
    const char *end = line + length;
    // The bound at after keeps the length from going below 0 when no reason follows the code, as
    // in "HTTP/1.1 200\r\n".
    while (end > after && (end[-1] == '\n' || end[-1] == '\r'))
        end--;
    *reason = after;
    *reason_length = static_cast<size_t>(end - after);
    return static_cast<int>(code);
}

int reply_is_blank(char c)
{
    return c == ' ' || c == '\t';
}

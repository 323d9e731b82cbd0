/*
 * Judges and trims one line of an HTTP reply held in the caller's buffer. Nothing is remembered
 * between calls; the flag that links the pieces of a long line belongs to the caller. The field
 * tests share one name match, run over a list of names. Lines need a terminator, and a cut at NUL
 * belongs before the tests, since some go by the string and others by the length.
 */
#include "statwell/reply/reply_lines.h"

#include <cstring>

#include "common/text.h"

namespace {

// The length of the line's end: 2 for "\r\n", 1 for "\n", 0 for none.
size_t line_end_length(const char *line, size_t length)
{
    if (length == 0 || line[length - 1] != '\n')
        return 0;
    return length >= 2 && line[length - 2] == '\r' ? 2 : 1;
}

}  // namespace

size_t reply_line_cut_at(char *line, size_t length, char byte)
{
    size_t end = line_end_length(line, length);
    // The line end is left out of the search, so a cut at '\r' does not find the one in "\r\n".
    const char *found = static_cast<const char *>(memchr(line, byte, length - end));
    if (found == nullptr)
        return length;
    size_t kept = static_cast<size_t>(found - line);
    // The two ranges can overlap: in "ab\0\r\n" cut at NUL, the two end bytes move from 3 to 2,
    // and the new length is 4.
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
    return starts_with_ignoring_case(line, name) && line[strlen(name)] == ':';
}

namespace {

// The number of the first of the count fields that the line names, or -1.
int named_field(const char *line, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (reply_line_names_field(line, names[i]))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

int reply_line_allowed_field(const char *line, int pass_through)
{
    // Content-Type is the last: a 200 reply's goes, as statwell's page
    // has its own.
    static const char *const allowed_fields[] = {"Date",    "Server",           "Last-Modified",
                                                 "Expires", "Content-Language", "Content-Type"};
    static_assert(sizeof allowed_fields / sizeof allowed_fields[0] == allowed_field_count, "one number a field");
    // Without pass_through the search stops after five names, so Content-Type gives -1; with it,
    // 5. That is why it must stay last.
    return named_field(line, allowed_fields, allowed_field_count - (pass_through ? 0 : 1));
}

int reply_line_fits_header_block(const char *line, size_t length)
{
    size_t text = length - line_end_length(line, length);
    if (text > allowed_line_size)
        return 0;
    for (size_t i = 0; i < text; i++) {
        unsigned char byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 || byte > 0x7e) && byte != '\t')
            return 0;
    }
    return 1;
}

int reply_line_dropped_from_body(const char *line)
{
    static const char *const dropped_fields[] = {"Set-Cookie", "Location",         "Refresh",
                                                 "Status",     "WWW-Authenticate", "Proxy-Authenticate"};
    // Set-Cookie is number 0, so the test must be >= 0.
    return named_field(line, dropped_fields, sizeof dropped_fields / sizeof dropped_fields[0]) >= 0;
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
    if (after == nullptr || code < 200)
        return -1;
    while (reply_is_blank(*after))
        after++;
    // In "HTTP/1.1 404 Not Found\r\n" this leaves a reason of 9 bytes; with nothing after the
    // code, end stops at after and the length is 0.
    const char *end = line + length;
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

int reply_piece_dropped(int *dropping, const char *piece, size_t length, int drop)
{
    // A line dropped in three pieces sets the flag at the first, stays dropped through the second
    // whatever drop says, and clears the flag at the third, which ends in '\n' but is still
    // dropped.
    if (!*dropping && !drop)
        return 0;
    *dropping = reply_line_is_open(piece, length);
    return 1;
}

#include "statwell/reply_lines.h"

#include <cstring>

#include "common/text.h"

// The length of the line's end: 2 for "\r\n", 1 for "\n", 0 for none.
static size_t line_end_length(const char *line, size_t length)
{
    if (length == 0 || line[length - 1] != '\n')
        return 0;
    return length >= 2 && line[length - 2] == '\r' ? 2 : 1;
}

size_t reply_line_cut_at(char *line, size_t length, char byte)
{
    size_t end = line_end_length(line, length);
    const char *found = static_cast<const char *>(memchr(line, byte, length - end));
    if (found == nullptr)
        return length;
    size_t kept = static_cast<size_t>(found - line);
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

// Whether c may stand in a field name: an HTTP token character.
static int is_token_character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

int reply_line_is_field(const char *line)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line);
    while (is_token_character(*p))
        p++;
    return p != reinterpret_cast<const unsigned char *>(line) && *p == ':';
}

int reply_line_names_field(const char *line, const char *name)
{
    return starts_with_ignoring_case(line, name) && line[strlen(name)] == ':';
}

// Fields that would let the server a link names act on statwell's origin:
// set its cookies, redirect the manager's browser, or override the
// response's status.
static const char *const steering_fields[] = {"Set-Cookie", "Location", "Refresh", "Status"};

static int names_any(const char *line, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (reply_line_names_field(line, names[i]))
            return 1;
    return 0;
}

int reply_line_dropped(const char *line, int pass_through)
{
    static const char *const challenge_fields[] = {"WWW-Authenticate", "Proxy-Authenticate"};
    static const char *const own_fields[] = {"Content-Type"};
    if (names_any(line, steering_fields, sizeof steering_fields / sizeof steering_fields[0]))
        return 1;
    if (pass_through)
        return names_any(line, challenge_fields, sizeof challenge_fields / sizeof challenge_fields[0]);
    return names_any(line, own_fields, 1);
}

#include "statwell/reply_lines.h"

#include <cstring>

#include "common/text.h"

size_t reply_line_cut_at_nul(char *line, size_t length)
{
    char *nul = static_cast<char *>(memchr(line, '\0', length));
    if (nul == nullptr)
        return length;
    size_t kept = static_cast<size_t>(nul - line);
    // The line end lies behind the NUL: a "\r" right before the final line
    // feed belongs to it only when it is not the NUL's own position.
    if (length > kept + 1 && line[length - 1] == '\n') {
        if (length > kept + 2 && line[length - 2] == '\r')
            line[kept++] = '\r';
        line[kept++] = '\n';
    }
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
    if (!starts_with_ignoring_case(line, name))
        return 0;
    const char *p = line + strlen(name);
    while (*p == ' ' || *p == '\t')
        p++;
    return *p == ':';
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

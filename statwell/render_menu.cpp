#include "statwell/render_menu.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/html_escape.h"
#include "statwell/render_reply.h"

static char item_buffer[2048];

void render_menu_line(const char *line, const PageRequest *request)
{
    if (line[0] != ' ') {
        print_escaped(line);
        return;
    }
    char *copy = xstrdup(line);
    char *cursor = copy;
    const char *operation = next_field(&cursor, '\t');
    const char *label = next_field(&cursor, '\t');
    const char *flag = next_field(&cursor, '\t');
    char *item_link = xstrdup(make_link(request, operation));

    // Each piece is appended only when all before it fitted: an overlong
    // item ends at the buffer's end, never inside an entity.
    char *b = item_buffer;
    size_t size = sizeof item_buffer;
    b[0] = '\0';
    if (strcmp(flag, "disabled") == 0 || strcmp(flag, "hidden") == 0) {
        (void)(append_bounded(b, size, "<LI type=\"circle\">") && html_escape_append(b, size, label) &&
               append_format(b, size, " (%s)<A HREF=\"", flag) && html_escape_append(b, size, item_link) &&
               append_bounded(b, size, "\">.</A>\n"));
    } else if (strcmp(flag, "protected") == 0 && request->passwd == nullptr) {
        (void)(append_bounded(b, size, "<LI type=\"circle\">") && html_escape_append(b, size, label) &&
               append_bounded(b, size, " (requires <a href=\"") &&
               html_escape_append(b, size, make_link(request, "authenticate")) &&
               append_bounded(b, size, "\">authentication</a>)<A HREF=\"") &&
               html_escape_append(b, size, item_link) && append_bounded(b, size, "\">.</A>\n"));
    } else if (strcmp(flag, "protected") == 0) {
        (void)(append_bounded(b, size, "<LI type=\"square\"><A HREF=\"") && html_escape_append(b, size, item_link) &&
               append_bounded(b, size, "\"><font color=\"#FF0000\">") && html_escape_append(b, size, label) &&
               append_bounded(b, size, "</font></A>\n"));
    } else {
        (void)(append_bounded(b, size, "<LI type=\"disk\"><A HREF=\"") && html_escape_append(b, size, item_link) &&
               append_bounded(b, size, "\">") && html_escape_append(b, size, label) &&
               append_bounded(b, size, "</A>\n"));
    }
    xrelease(item_link);
    xrelease(copy);
    fputs(item_buffer, stdout);
}

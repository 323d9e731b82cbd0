#include "statwell/render_menu.h"

#include <cstring>

#include "common/memory.h"
#include "statwell/html_escape.h"
#include "statwell/make_link.h"
#include "statwell/next_field.h"
#include "statwell/page_output.h"
#include "statwell/piece_buffer.h"

static char item_buffer[2048];

void render_menu_line(const char *line, const PageRequest *request)
{
    if (line[0] != ' ') {
        page_output_escaped(line);
        return;
    }
    char *copy = xstrdup(line);
    char *cursor = copy;
    const char *operation = next_field(&cursor, '\t');
    const char *label = next_field(&cursor, '\t');
    const char *flag = next_field(&cursor, '\t');
    // A cut link is still a link to statwell; the item shows it as it is.
    char item_link[link_size];
    (void)make_link(item_link, sizeof item_link, request, operation);

    PieceBuffer item;
    piece_start(&item, item_buffer, sizeof item_buffer);
    if (strcmp(flag, "disabled") == 0 || strcmp(flag, "hidden") == 0) {
        piece_markup(&item, "<LI type=\"circle\">");
        piece_text(&item, label);
        piece_markup(&item, " (%s)", flag);
        piece_attribute(&item, "<A HREF=\"", item_link, "\">.</A>\n");
    } else if (strcmp(flag, "protected") == 0 && request->passwd == nullptr) {
        char login_link[link_size];
        (void)make_link(login_link, sizeof login_link, request, "authenticate");
        piece_markup(&item, "<LI type=\"circle\">");
        piece_text(&item, label);
        piece_attribute(&item, " (requires <a href=\"", login_link, "\">authentication</a>)");
        piece_attribute(&item, "<A HREF=\"", item_link, "\">.</A>\n");
    } else if (strcmp(flag, "protected") == 0) {
        piece_attribute(&item, "<LI type=\"square\"><A HREF=\"", item_link, "\"><font color=\"#FF0000\">");
        piece_text(&item, label);
        piece_markup(&item, "</font></A>\n");
    } else {
        piece_attribute(&item, "<LI type=\"disk\"><A HREF=\"", item_link, "\">");
        piece_text(&item, label);
        piece_markup(&item, "</A>\n");
    }
    xrelease(copy);
    page_output_text(item_buffer);
}

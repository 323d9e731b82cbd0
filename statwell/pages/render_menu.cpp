#include "statwell/pages/render_menu.h"

#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/pages/html_escape.h"
#include "statwell/pages/make_link.h"
#include "statwell/pages/next_field.h"
#include "statwell/pages/page_output.h"
#include "statwell/report/piece_buffer.h"

namespace {

char item_buffer[2048];

// Ends the item begun in item with the label's text and then the markup
// in closing (everything after the label). Room for the closing markup is
// kept before the label goes in, so that a label cut at the buffer's end
// still leaves the item whole around it. Closing markup that cannot fit
// at all (links at their longest) leaves the item cut after the label.
void finish_item(PieceBuffer *item, const char *label, const PieceBuffer *closing)
{
    if (closing->cut || item->cut || closing->used >= item->size - item->used) {
        piece_text(item, label);
        item->cut = 1;
        return;
    }
    piece_keep(item, closing->used);
    piece_text(item, label);
    piece_close(item, closing->text, closing->used);
}

}  // namespace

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
    char closing_buffer[sizeof item_buffer];
    PieceBuffer closing;
    piece_start(&closing, closing_buffer, sizeof closing_buffer);
    if (strcmp(flag, "disabled") == 0 || strcmp(flag, "hidden") == 0) {
        piece_markup(&item, "<LI type=\"circle\">");
        piece_markup(&closing, " (%s)", flag);
        piece_attribute(&closing, "<A HREF=\"", item_link, "\">.</A>\n");
    } else if (strcmp(flag, "protected") == 0 && request->passwd == nullptr) {
        char login_link[link_size];
        (void)make_link(login_link, sizeof login_link, request, "authenticate");
        piece_markup(&item, "<LI type=\"circle\">");
        piece_attribute(&closing, " (requires <a href=\"", login_link, "\">authentication</a>)");
        piece_attribute(&closing, "<A HREF=\"", item_link, "\">.</A>\n");
    } else if (strcmp(flag, "protected") == 0) {
        piece_attribute(&item, "<LI type=\"square\"><A HREF=\"", item_link, "\"><font color=\"#FF0000\">");
        piece_markup(&closing, "</font></A>\n");
    } else {
        piece_attribute(&item, "<LI type=\"disk\"><A HREF=\"", item_link, "\">");
        piece_markup(&closing, "</A>\n");
    }
    finish_item(&item, label, &closing);
    xrelease(copy);
    page_output_text(item_buffer);
}

int menu_operation(const char *operation)
{
    return operation[0] == '\0' || equal_ignoring_case(operation, "menu");
}

// The proxy's menu as a list of links.
#ifndef STATWELL_RENDER_MENU_H
#define STATWELL_RENDER_MENU_H

#include "statwell/statwell.h"

// Adds one menu body line (line end included) to the page as a list item; a line not
// beginning with a space is written as it is (escaped).
void render_menu_line(const char *line, const PageRequest *request);

// Whether the operation asks for the menu: it is empty or "menu" in any
// case of letters.
int menu_operation(const char *operation);

#endif

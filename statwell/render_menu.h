// The proxy's menu as a list of links, and the field splitter.
#ifndef STATWELL_RENDER_MENU_H
#define STATWELL_RENDER_MENU_H

#include "statwell/statwell.h"

// Writes one menu body line (line end included) as a list item; a line not
// beginning with a space is written as it is (escaped).
void render_menu_line(const char *line, const PageRequest *request);

// Cuts the next field out of the writable text at *cursor, in place: the
// separator and the white space around the field become terminators. The
// cursor moves past the separator, or becomes null after the last field.
// A null cursor gives a shared empty text that must not be written.
char *next_field(char **cursor, char separator);

#endif

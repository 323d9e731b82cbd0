// The field splitter of menu lines (render_menu.cpp). Report lines have
// cell rules of their own (report_cells.h): runs of tabs widen a cell and
// the line is read in place, never written.
#ifndef STATWELL_NEXT_FIELD_H
#define STATWELL_NEXT_FIELD_H

// Cuts the next field out of the writable text at *cursor, in place: the
// separator and the white space around the field become terminators. The
// cursor moves past the separator, or becomes null after the last field.
// A null cursor gives a shared empty text that must not be written.
char *next_field(char **cursor, char separator);

#endif

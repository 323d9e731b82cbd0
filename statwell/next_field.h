// The tab-field splitter shared by the menu and the report renderer.
#ifndef STATWELL_NEXT_FIELD_H
#define STATWELL_NEXT_FIELD_H

// Cuts the next field out of the writable text at *cursor, in place: the
// separator and the white space around the field become terminators. The
// cursor moves past the separator, or becomes null after the last field.
// A null cursor gives a shared empty text that must not be written.
char *next_field(char **cursor, char separator);

#endif

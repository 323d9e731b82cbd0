// Report lines as preformatted text and HTML tables.
#ifndef STATWELL_RENDER_REPORT_H
#define STATWELL_RENDER_REPORT_H

// Rows written to the open table (0: none open), and whether the last row
// was a header row holding two adjacent tabs. Both 0 at start.
extern int table_rows;
extern int header_continues;

// Writes one report body line (line end included): a table row when it
// holds a tab and does not begin with one, else text.
void render_report_line(const char *line);

#endif

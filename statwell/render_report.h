// Report lines as preformatted text and HTML tables.
#ifndef STATWELL_RENDER_REPORT_H
#define STATWELL_RENDER_REPORT_H

// The size of a reply line with its terminator: render_reply hands every
// line over in a buffer of this size, so none is longer than this less one.
enum { reply_line_size = 4096 };

// Starts a report: no table open. A run renders one report and starts in
// this state; a caller that renders more than one calls it before each.
void render_report_start(void);

// Writes one report body line (line end included): a table row when it
// holds a tab and does not begin with one, else text.
void render_report_line(const char *line);

#endif

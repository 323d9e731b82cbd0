// Report lines as preformatted text and HTML tables, into the page's
// output buffer (page_output.h); page_output_flush writes them out.
#ifndef STATWELL_RENDER_REPORT_H
#define STATWELL_RENDER_REPORT_H

#include <cstddef>

#include "statwell/reply_lines.h"

// One line's output is cut to reply_line_size (reply_lines.h) less one.

// Starts a report: no table open. A run renders one report and starts in
// this state; a caller that renders more than one calls it before each.
void render_report_start(void);

// Adds the output of the line at the start of text, which holds available
// bytes and a terminator after them, and returns the line's length: up to
// and including its first line feed, or all available bytes. A line that
// holds a tab and does not begin with one (its text ends at a NUL) is a
// table row, any other is text. For lines taken straight from a line
// reader's view (line_reader.h). The quickest way the target offers.
size_t render_report_next(const char *text, size_t available);

// The same by the plain rules alone: the reference that render_report_next
// must agree with byte for byte.
size_t render_report_next_plain(const char *text, size_t available);

#endif

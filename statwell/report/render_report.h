// Report lines as preformatted text and HTML tables, into the page's
// output buffer (page_output.h); page_output_flush writes them out.
#ifndef STATWELL_RENDER_REPORT_H
#define STATWELL_RENDER_REPORT_H

#include <cstddef>

#include "statwell/reply/reply_lines.h"
#include "statwell/report/report_walk.h"

// One line's output is cut to reply_line_size (reply_lines.h) less one.

// Adds the output of the line at the start of text, which holds available
// bytes and a terminator after them, to the report that walk (started by
// report_walk_start) renders, and returns the line's length as
// report_walk_line does. The quickest way the target offers.
size_t render_report_next(ReportWalk *walk, const char *text, size_t available);

// The same by the plain rules alone: the reference that render_report_next
// must agree with byte for byte.
size_t render_report_next_plain(ReportWalk *walk, const char *text, size_t available);

#endif

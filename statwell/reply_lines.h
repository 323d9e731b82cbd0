// What the reply state machine asks of a single line of the proxy's reply:
// its text up to a NUL byte, whether it ends a header block, and whether it
// is a header line that statwell never passes on.
#ifndef STATWELL_REPLY_LINES_H
#define STATWELL_REPLY_LINES_H

#include <cstddef>

// Ends the line's text (length bytes, terminated) at its first NUL byte, if
// it holds one; the line keeps its line end ("\r\n" or "\n", when it had
// one). Returns the new length. A NUL would otherwise cut the line short
// for every string routine and join the next line written to it.
size_t reply_line_cut_at_nul(char *line, size_t length);

// Whether the line is exactly "\r\n" or "\n": the end of a header block.
int reply_line_is_blank(const char *line);

// Whether the line holds no line end: a line cut at the buffer's size, or
// the last line of a reply that stopped in the middle of it.
int reply_line_is_open(const char *line, size_t length);

// Whether the line is a header line of the field name: the name (ASCII
// case ignored), optional blanks or tabs, then ':'.
int reply_line_names_field(const char *line, const char *name);

// Whether a line that statwell would pass on must be dropped instead: the
// challenge lines of a pass-through reply (pass_through set) or the proxy's
// own content-type lines of a 200 reply's header block (clear), and in
// both the lines that would set cookies, send the browser elsewhere or
// give the response a second status.
int reply_line_dropped(const char *line, int pass_through);

#endif

// What the reply state machine asks of a single line of the proxy's reply:
// its text up to a NUL byte, whether it ends a header block, and whether it
// is a header line that statwell never passes on.
#ifndef STATWELL_REPLY_LINES_H
#define STATWELL_REPLY_LINES_H

#include <cstddef>

// Ends the line's text (length bytes, terminated) at the first byte of the
// given value before its line end, if there is one; the line keeps its line
// end ("\r\n" or "\n", when it had one). Returns the new length. A NUL
// would cut the line short for every string routine and join the next line
// written to it; a carriage return inside a header line is a line break to
// some web servers, which would let it smuggle in a header line of its own.
size_t reply_line_cut_at(char *line, size_t length, char byte);

// Whether the line is exactly "\r\n" or "\n": the end of a header block.
int reply_line_is_blank(const char *line);

// Whether the line holds no line end: a line cut at the buffer's size, or
// the last line of a reply that stopped in the middle of it.
int reply_line_is_open(const char *line, size_t length);

// Whether the line is a header field: a name of HTTP token characters
// right before its ':'. Anything else in a header block confuses the web
// server (lighttpd drops every header of the response for a blank in a
// name).
int reply_line_is_field(const char *line);

// Whether the line is a header line of the field name: the name (ASCII
// case ignored), then ':'.
int reply_line_names_field(const char *line, const char *name);

// Whether a line that statwell would pass on must be dropped instead: the
// challenge lines of a pass-through reply (pass_through set) or the proxy's
// own content-type lines of a 200 reply's header block (clear), and in
// both the lines that would set cookies, send the browser elsewhere or
// give the response a second status.
int reply_line_dropped(const char *line, int pass_through);

#endif

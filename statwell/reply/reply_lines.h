// What the reply's conversion asks of a single line of the proxy's reply:
// its text up to a NUL byte, whether it ends a header block, and whether it
// is a header line that statwell passes on.
#ifndef STATWELL_REPLY_LINES_H
#define STATWELL_REPLY_LINES_H

#include <cstddef>

// The size of a reply line with its terminator: render_reply hands every
// line over in a view of this size, so none is longer than this less one.
enum { reply_line_size = 4096 };

// Ends the line's text (length bytes, terminated) at the first byte of the
// given value before its line end, if there is one; the line keeps its line
// end ("\r\n" or "\n", when it had one). Returns the new length. A NUL
// would cut the line short for every string routine and join the next line
// written to it; a carriage return inside a header line is a line break to
// some web servers, which would let it smuggle in a header line of its own.
size_t reply_line_cut_at(char *line, size_t length, char byte);

// The one rule for a line read in pieces (a line longer than the line
// buffer comes in several): the rest of a dropped line goes with it.
// Returns whether the piece (length bytes) is dropped: it continues a
// dropped line (*dropping set), or drop says so; *dropping then tells
// whether the rest of its line is still to come.
int reply_piece_dropped(int *dropping, const char *piece, size_t length, int drop);

// Whether c is a blank between the parts of a status or header line: a
// space or a tab.
int reply_is_blank(char c);

// Reads a status line (terminated, cut at a NUL and a carriage return):
// "HTTP/" in any case, up to the first space, then white space and the
// code, a number from 200 to 599. Returns the code, with *reason at the
// reason phrase (what follows the code's digits and the blanks after them)
// and its length before the line end in *reason_length; -1 when the line
// is no readable status line: any other number, 1xx included, or none.
int reply_status_read(const char *line, size_t length, const char **reason, size_t *reason_length);

// Whether the line is exactly "\r\n" or "\n": the end of a header block.
int reply_line_is_blank(const char *line);

// Whether the line holds no line end: a line cut at the buffer's size, or
// the last line of a reply that stopped in the middle of it.
int reply_line_is_open(const char *line, size_t length);

// Whether the line is a header line of the field name: the name (ASCII
// case ignored), then ':'.
int reply_line_names_field(const char *line, const char *name);

// The fields of the proxy's header block that may pass into statwell's
// CGI header block: only those that describe the document (Date, Server,
// Last-Modified, Expires, Content-Language), and, for a passed-through
// reply (pass_through set), its Content-Type. Every other field could
// steer the web server or the browser: set cookies, redirect, set the
// status or the length, send a file of the server's own. Returns the
// field's number, 0 to allowed_field_count - 1, for a line that starts a
// line of one of them; -1 for any other line.
enum { allowed_field_count = 6 };
int reply_line_allowed_field(const char *line, int pass_through);

// Whether a line of an allowed field may pass as it stands: at most
// allowed_line_size bytes before its line end, and each of them visible
// ASCII, a blank or a tab. A control byte makes some web servers refuse
// the whole response and others hand it to the browser; a long line
// overflows a web server's buffer for the CGI's header block.
enum { allowed_line_size = 1024 };
int reply_line_fits_header_block(const char *line, size_t length);

// Whether a line of a passed-through document must be dropped: the lines
// that would set cookies, send the browser elsewhere, give the response a
// second status or ask for credentials, should a web server read them.
int reply_line_dropped_from_body(const char *line);

#endif

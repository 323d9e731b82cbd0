// Lines on standard error, which the proxy puts in its log: a configuration
// a plug-in cannot use, and trouble that needs the administrator. Never a
// password.
#ifndef COMMON_DIAGNOSTIC_H
#define COMMON_DIAGNOSTIC_H

// Longest text of a line, in bytes, before the name and the line end.
enum { diagnostic_text_limit = 1023 };

// Writes name, ": " and the printf-style formatting as one line (a line end
// added, the text cut at diagnostic_text_limit bytes) in a single write, so
// that lines of several threads do not interleave.
void diagnostic_line(const char *name, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif

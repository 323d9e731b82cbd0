// dirbind's lines on standard error, which the proxy puts in its log: a
// configuration it cannot use, and trouble that needs the administrator.
// Never a password.
#ifndef PLUGINS_DIRBIND_DIAGNOSTIC_H
#define PLUGINS_DIRBIND_DIAGNOSTIC_H

// Writes "dirbind: " and the printf-style formatting as one line (a line
// end added; cut at 511 characters), in a single write.
void diagnostic_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif

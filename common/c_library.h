// The few C library services whose form differs between platforms, so the
// routines above them need no platform tests of their own.
#ifndef COMMON_C_LIBRARY_H
#define COMMON_C_LIBRARY_H

#include <ctime>

// The number of error texts the C library has: every error number below it
// has a text of its own (also one the library leaves unnamed inside its
// table, "Unknown error 41").
int c_library_error_count(void);

// The text for an error number: the C library's own, and on Windows also
// that of a Windows Sockets error (which socket_error_to_errno puts into
// errno). Null for a number that has none.
const char *c_library_error_text(int number);

// Breaks a time down as Coordinated Universal Time into parts. Returns 0,
// or -1 when the time cannot be represented.
int c_library_utc_time(time_t when, struct tm *parts);

#endif

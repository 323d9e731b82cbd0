// Dates as text: HTTP's and ISO 8601's, in Greenwich time.
#ifndef COMMON_HTTP_DATE_H
#define COMMON_HTTP_DATE_H

#include <ctime>

// The time as "Thu, 01 Jan 1970 00:00:00 GMT", always in Greenwich time and
// with English names, in a static 128-byte buffer that the next call
// overwrites; the empty text when it cannot be formatted.
const char *format_http_date(time_t when);

// The time as "1970-01-01T00:00:00Z" (ISO 8601, UTC), in a static 32-byte
// buffer that the next call overwrites; the empty text when it cannot be
// formatted.
const char *format_iso_time(time_t when);

// The time as "19700101T000000Z" (ISO 8601's basic format, UTC), which
// fits a file name, in a static 32-byte buffer that the next call
// overwrites; the empty text when it cannot be formatted.
const char *format_iso_basic_time(time_t when);

#endif

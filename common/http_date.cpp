#include "common/http_date.h"

#include "common/c_library.h"

namespace {

// Formats the time in Greenwich time into buffer (size bytes); the empty
// text when it cannot be formatted. strftime's day and month names come
// from the C locale, which is English; none of our programs changes the
// locale.
const char *format_utc(time_t when, const char *format, char *buffer, size_t size)
{
    buffer[0] = '\0';
    struct tm parts;
    if (c_library_utc_time(when, &parts) != 0)
        return buffer;
    if (strftime(buffer, size, format, &parts) == 0)
        buffer[0] = '\0';
    return buffer;
}

}  // namespace

const char *format_http_date(time_t when)
{
    static char buffer[128];
    return format_utc(when, "%a, %d %b %Y %H:%M:%S GMT", buffer, sizeof buffer);
}

const char *format_iso_time(time_t when)
{
    static char buffer[32];
    return format_utc(when, "%Y-%m-%dT%H:%M:%SZ", buffer, sizeof buffer);
}

const char *format_iso_basic_time(time_t when)
{
    static char buffer[32];
    return format_utc(when, "%Y%m%dT%H%M%SZ", buffer, sizeof buffer);
}

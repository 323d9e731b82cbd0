#include "common/http_date.h"

#include "common/c_library.h"

// strftime's day and month names come from the C locale, which is English;
// none of our programs changes the locale.
const char *format_http_date(time_t when)
{
    static char buffer[128];
    buffer[0] = '\0';
    struct tm parts;
    if (c_library_utc_time(when, &parts) != 0)
        return buffer;
    if (strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &parts) == 0)
        buffer[0] = '\0';
    return buffer;
}

#include "common/http_date.h"

#include <cstdio>

// strftime's day and month names come from the C locale, which is English;
// none of our programs changes the locale.
const char *format_http_date(time_t when)
{
    static char buffer[128];
    buffer[0] = '\0';
    struct tm parts;
#if defined(_WIN32)
    if (gmtime_s(&parts, &when) != 0)
        return buffer;
#else
    if (gmtime_r(&when, &parts) == nullptr)
        return buffer;
#endif
    if (strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S GMT", &parts) == 0)
        buffer[0] = '\0';
    return buffer;
}

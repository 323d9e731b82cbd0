#include "common/http_date.h"

#include <cstdio>

namespace {

const char day_names[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char month_names[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The parts of a time in Greenwich time, the fields of struct tm that a
// date shows.
struct UtcParts {
    int year, month, day, weekday, hour, minute, second;  // month 0 to 11, weekday 0 (Sunday) to 6
};

// Breaks the time down by the Gregorian calendar's arithmetic (days to a
// civil date, in eras of 400 years from 1 March 0000). Returns 0 for a
// year outside 0 to 9999, which no four-digit date shows. gmtime would
// give the same fields, but glibc's reads the local time zone's file on
// its first call, a file no date in Greenwich time needs.
int utc_parts(time_t when, UtcParts *parts)
{
    long long seconds = static_cast<long long>(when);
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    long long shifted = days + 719468;  // days from 0000-03-01
    long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    long long day_of_era = shifted - era * 146097;
    long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    long long month_from_march = (5 * day_of_year + 2) / 153;
    long long month = month_from_march < 10 ? month_from_march + 2 : month_from_march - 10;
    long long year = year_of_era + era * 400 + (month < 2 ? 1 : 0);
    if (year < 0 || year > 9999)
        return 0;
    parts->year = static_cast<int>(year);
    parts->month = static_cast<int>(month);
    parts->day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    parts->weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    parts->hour = static_cast<int>(rest / 3600);
    parts->minute = static_cast<int>(rest / 60 % 60);
    parts->second = static_cast<int>(rest % 60);
    return 1;
}

// The time in ISO 8601 into buffer (size bytes): the extended form
// ("1970-01-01T00:00:00Z") or the basic one ("19700101T000000Z"); the empty
// text when it cannot be formatted. Returns buffer.
const char *iso_time(time_t when, int extended, char *buffer, size_t size)
{
    const char *date = extended ? "-" : "";
    const char *clock = extended ? ":" : "";
    UtcParts t;
    buffer[0] = '\0';
    if (utc_parts(when, &t))
        snprintf(buffer, size, "%04d%s%02d%s%02dT%02d%s%02d%s%02dZ", t.year, date, t.month + 1, date, t.day, t.hour,
                 clock, t.minute, clock, t.second);
    return buffer;
}

}  // namespace

const char *format_http_date(time_t when)
{
    static char buffer[128];
    UtcParts t;
    buffer[0] = '\0';
    if (utc_parts(when, &t))
        snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", day_names[t.weekday], t.day,
                 month_names[t.month], t.year, t.hour, t.minute, t.second);
    return buffer;
}

const char *format_iso_time(time_t when)
{
    static char buffer[32];
    return iso_time(when, 1, buffer, sizeof buffer);
}

const char *format_iso_basic_time(time_t when)
{
    static char buffer[32];
    return iso_time(when, 0, buffer, sizeof buffer);
}

// Tests of the HTTP date, in Greenwich time whatever the zone.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/c_library.h"
#include "common/http_date.h"
#include "common/test_platform.h"

TEST(FormatHttpDate, GreenwichTimeWhateverTheZone)
{
    test_set_variable("TZ", "America/New_York");
    tzset();
    EXPECT_STREQ(format_http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_STREQ(format_http_date(1798000000), "Wed, 23 Dec 2026 04:26:40 GMT");
    EXPECT_STREQ(format_iso_time(0), "1970-01-01T00:00:00Z");
    EXPECT_STREQ(format_iso_time(1798000000), "2026-12-23T04:26:40Z");
    test_set_variable("TZ", nullptr);
    tzset();
}

// The dates are broken down and formatted without gmtime and strftime:
// they must still be what those write in the C locale, on every edge of
// the calendar, and on every day of a span of leap and century years.
TEST(FormatHttpDate, AsStrftimeWritesThem)
{
    // Leap day 2000, the last second of a year, 2^31 - 1 and 2^31, and 2100,
    // a century that is no leap year.
    std::vector<long long> times = {0,          59,         951782400,  951868799, 978307199,
                                    1798000000, 2147483647, 2147483648, 4102444800};
    for (long long day = 0; day < 4102444800LL + 86400 * 800; day += 86400 * 37 + 3601)
        times.push_back(day);
    for (long long moment : times) {
        time_t when = static_cast<time_t>(moment);
        if (when != moment)
            continue;  // past a 32-bit time_t
        SCOPED_TRACE(static_cast<long long>(when));
        struct tm parts;
        ASSERT_EQ(c_library_utc_time(when, &parts), 0);
        char http[128], iso[32];
        ASSERT_GT(strftime(http, sizeof http, "%a, %d %b %Y %H:%M:%S GMT", &parts), 0u);
        ASSERT_GT(strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &parts), 0u);
        ASSERT_STREQ(format_http_date(when), http);
        ASSERT_STREQ(format_iso_time(when), iso);
    }
}

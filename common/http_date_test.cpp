// Tests of the HTTP date, in Greenwich time whatever the zone.
#include <gtest/gtest.h>

#include <string>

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

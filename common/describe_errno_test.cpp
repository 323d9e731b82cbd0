// Tests of the texts of error numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/c_library.h"
#include "common/describe_errno.h"

TEST(DescribeErrno, KnownAndUnknownNumbers)
{
    errno = ENOENT;
    EXPECT_EQ(std::string(describe_errno()), "(2) " + std::string(strerror(ENOENT)));
    // Every number up to the last that the C library names has its text,
    // also those between that it leaves unnamed.
    ASSERT_GT(c_library_error_count(), ERANGE);
    for (int number = 0; number < c_library_error_count(); number++) {
        SCOPED_TRACE(number);
        errno = number;
        EXPECT_EQ(std::string(describe_errno()), "(" + std::to_string(number) + ") " + strerror(number));
    }
    errno = -1;
    EXPECT_STREQ(describe_errno(), "Unknown");
    errno = 100000;
    EXPECT_STREQ(describe_errno(), "Unknown");
}

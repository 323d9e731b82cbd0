// The POSIX resolver back end: h_errno values become the resolver's codes.
#include <gtest/gtest.h>

#include <netdb.h>

#include "plugins/namewell/resolver.h"
#include "plugins/namewell/resolver_posix.h"

TEST(ResolverPosix, HErrnoValuesMapOntoTheFourCodes)
{
    EXPECT_EQ(resolver_error_from_h_errno(HOST_NOT_FOUND), resolver_host_not_found);
    EXPECT_EQ(resolver_error_from_h_errno(TRY_AGAIN), resolver_try_again);
    EXPECT_EQ(resolver_error_from_h_errno(NO_RECOVERY), resolver_no_recovery);
    EXPECT_EQ(resolver_error_from_h_errno(NO_DATA), resolver_no_data);
    // Anything else is a failure all the same, never success and never one
    // of the four.
    for (int value : {0, NETDB_INTERNAL, 99}) {
        SCOPED_TRACE(value);
        int code = resolver_error_from_h_errno(value);
        EXPECT_NE(code, 0);
        EXPECT_TRUE(code < resolver_host_not_found || code > resolver_no_data);
    }
}

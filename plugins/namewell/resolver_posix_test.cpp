// The POSIX resolver back end: h_errno values become the resolver's codes.
#include <gtest/gtest.h>

#include <netdb.h>

#include "plugins/namewell/resolver.h"
#include "plugins/namewell/resolver_posix.h"

TEST(ResolverPosix, HErrnoValuesMapOntoTheFourCodes)
{
    EXPECT_EQ(resolver_error_from_h_errno(HOST_NOT_FOUND), RESOLVER_HOST_NOT_FOUND);
    EXPECT_EQ(resolver_error_from_h_errno(TRY_AGAIN), RESOLVER_TRY_AGAIN);
    EXPECT_EQ(resolver_error_from_h_errno(NO_RECOVERY), RESOLVER_NO_RECOVERY);
    EXPECT_EQ(resolver_error_from_h_errno(NO_DATA), RESOLVER_NO_DATA);
    // Anything else is a failure all the same, never success and never one
    // of the four.
    for (int value : {0, NETDB_INTERNAL, 99}) {
        SCOPED_TRACE(value);
        int code = resolver_error_from_h_errno(value);
        EXPECT_NE(code, 0);
        EXPECT_TRUE(code < RESOLVER_HOST_NOT_FOUND || code > RESOLVER_NO_DATA);
    }
}

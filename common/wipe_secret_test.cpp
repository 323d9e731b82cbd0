// Tests of the wiping of secrets.
#include <gtest/gtest.h>

#include <string>

#include "common/wipe_secret.h"

// Wipes part of a buffer, then none of it, to check that bytes past the count keep their values.
TEST(WipeSecret, ClearsExactlyTheBytesGiven)
{
    char secret[] = "pa$$word";
    wipe_secret(secret, 4);
    EXPECT_EQ(std::string(secret, sizeof secret), std::string("\0\0\0\0word\0", sizeof secret));
    wipe_secret(secret, 0);
    EXPECT_EQ(secret[4], 'w');
}

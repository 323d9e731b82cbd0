// Tests of the allocation that never returns null.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/memory.h"

TEST(Memory, ZeroSizesStillGiveUsableBlocks)
{
    char *one = static_cast<char *>(xmalloc(0));
    one[0] = 'x';
    xrelease(one);
    unsigned char *zero = static_cast<unsigned char *>(xcalloc(-5, 0));
    EXPECT_EQ(zero[0], 0);
    xrelease(zero);
    char *empty = xstrdup("");
    EXPECT_STREQ(empty, "");
    xrelease(empty);
    xrelease(nullptr);
}

TEST(Memory, XcallocZeroFills)
{
    int *block = static_cast<int *>(xcalloc(100, sizeof(int)));
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(block[i], 0);
    xrelease(block);
}

TEST(Memory, XresizeKeepsTheContents)
{
    char *block = static_cast<char *>(xresize(nullptr, 4));
    memcpy(block, "abcd", 4);
    block = static_cast<char *>(xresize(block, 1 << 20));
    EXPECT_EQ(std::string(block, 4), "abcd");
    block = static_cast<char *>(xresize(block, 2));
    EXPECT_EQ(std::string(block, 2), "ab");
    xrelease(block);
}

TEST(MemoryDeathTest, FailuresEndTheProcessWithTheirLabel)
{
    EXPECT_EXIT(xstrdup(nullptr), testing::ExitedWithCode(1), "xstrdup: tried to dup a NULL pointer!");
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer an impossible allocation is the sanitizer's own report.
    EXPECT_EXIT(xmalloc(SIZE_MAX / 2), testing::ExitedWithCode(1), "^malloc: ");
    EXPECT_EXIT(xcalloc(INT_MAX, SIZE_MAX / 4), testing::ExitedWithCode(1), "^xcalloc: ");
    EXPECT_EXIT(xresize(nullptr, SIZE_MAX / 2), testing::ExitedWithCode(1), "^realloc: ");
#endif
}

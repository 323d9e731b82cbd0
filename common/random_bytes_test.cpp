// Tests of the cryptographic random source: what would show a back end
// that fills only part of the buffer, gives the same bytes twice, or gives
// bytes of a made-up sequence instead of the system's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/random_bytes.h"

// A draw larger than the system hands out in one call in places (getrandom
// gives at most 32 MiB, and less when interrupted; BCryptGenRandom takes a
// ULONG), filled over buffers that start all 0x00 and all 0xFF: every byte
// is written, since no run of 16 bytes keeps its old value.
TEST(RandomBytes, FillsEveryByteOfALargeBuffer)
{
    const size_t size = 1 << 20;
    for (unsigned char start : {0x00, 0xff}) {
        SCOPED_TRACE(start);
        std::vector<unsigned char> bytes(size, start);
        ASSERT_EQ(random_bytes(bytes.data(), bytes.size()), 0);
        size_t run = 0;
        size_t longest = 0;
        for (unsigned char b : bytes) {
            run = b == start ? run + 1 : 0;
            longest = run > longest ? run : longest;
        }
        EXPECT_LT(longest, 16u);
    }
}

// Two draws differ, and neither the byte values nor the steps from one
// byte to the next keep to a pattern: over 64 KiB each of the 256 values
// comes about 256 times (well within 128 to 384 for random bytes), and so
// does each step (a counter or a constant step would not).
TEST(RandomBytes, DrawsDifferAndLookUniform)
{
    unsigned char first[65536];
    unsigned char second[sizeof first];
    ASSERT_EQ(random_bytes(first, sizeof first), 0);
    ASSERT_EQ(random_bytes(second, sizeof second), 0);
    EXPECT_NE(memcmp(first, second, sizeof first), 0);
    int values[256] = {};
    int steps[256] = {};
    for (size_t i = 0; i < sizeof first; i++) {
        values[first[i]]++;
        if (i > 0)
            steps[static_cast<unsigned char>(first[i] - first[i - 1])]++;
    }
    for (int v = 0; v < 256; v++) {
        SCOPED_TRACE(v);
        EXPECT_GT(values[v], 128);
        EXPECT_LT(values[v], 384);
        EXPECT_GT(steps[v], 128);
        EXPECT_LT(steps[v], 384);
    }
}

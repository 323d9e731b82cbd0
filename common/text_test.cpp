// Tests of the bounded text helpers and the number readers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/text.h"

// Checks the bounded copy and appends, the two number readers and the case-blind comparisons at
// their edges, such as an exact fit, a cut, empty text and numbers out of range. Tests built on a
// table run each row under SCOPED_TRACE, so a failure names its row. Where a call must leave bytes
// or a value alone, these hold a known value beforehand.
TEST(CopyBounded, Cases)
{
    struct Case {
        const char *tag;
        const char *source;
        size_t size;
        const char *expected;
    } cases[] = {
        {"cut to size 4", "abcdef", 4, "abc"},
        {"size 1 gives empty", "abcdef", 1, ""},
        {"null source gives empty", nullptr, 8, ""},
        {"fits whole", "abc", 4, "abc"},
        {"empty source", "", 4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char buffer[16];
        // The filler makes a write past the limit visible: with size 4, buffer[4] must still be
        // 'Z'. A new row needs a size below 16 to keep that index inside the buffer.
        memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(copy_bounded(buffer, c.source, c.size), buffer);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], 'Z') << "wrote past the size";
    }
    char untouched[4] = "xyz";
    EXPECT_EQ(copy_bounded(untouched, "abc", 0), untouched);
    EXPECT_STREQ(untouched, "xyz");
    EXPECT_EQ(copy_bounded(nullptr, "abc", 4), nullptr);
}

TEST(AppendBounded, ReportsCutsAndNeverOverruns)
{
    char buffer[8] = "ab";
    EXPECT_EQ(append_bounded(buffer, sizeof buffer, "cd"), 1);
    EXPECT_STREQ(buffer, "abcd");
    // Eight bytes hold seven characters and the terminator: after "abcd" only "efg" fits, and the
    // 'h' is cut.
    EXPECT_EQ(append_bounded(buffer, sizeof buffer, "efgh"), 0);
    EXPECT_STREQ(buffer, "abcdefg");
    // The buffer is full now, so even one digit counts as a cut.
    EXPECT_EQ(append_format(buffer, sizeof buffer, "%d", 1), 0);
    EXPECT_STREQ(buffer, "abcdefg");
    char numbers[8] = "";
    EXPECT_EQ(append_format(numbers, sizeof numbers, "%d-%s", 42, "x"), 1);
    EXPECT_STREQ(numbers, "42-x");
    // "42-x" leaves room for three characters, so 1234 goes in as 123.
    EXPECT_EQ(append_format(numbers, sizeof numbers, "%d", 1234), 0);
    EXPECT_STREQ(numbers, "42-x123");
}

TEST(ReadWholeNumber, DigitsOnlyUpToTheLimit)
{
    struct Case {
        const char *tag;
        const char *text;
        unsigned long long limit;
        int read;  // whether a number is read
        unsigned long long value;
        size_t used;  // digits taken
    } cases[] = {
        {"plain", "42", 100, 1, 42, 2},
        {"zero", "0", 100, 1, 0, 1},
        {"stops at a letter", "10s", 100, 1, 10, 2},
        {"the limit itself", "100", 100, 1, 100, 3},
        {"past the limit", "101", 100, 0, 7, 0},
        {"past any 64-bit number", "99999999999999999999999", 1ULL << 62, 0, 7, 0},
        {"empty", "", 100, 0, 7, 0},
        {"leading blank", " 5", 100, 0, 7, 0},
        {"sign", "+5", 100, 0, 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // 7 marks an untouched value: rows that read no number expect it back, which catches a
        // partial result stored before failing.
        unsigned long long value = 7;
        const char *end = read_whole_number(c.text, c.limit, &value);
        EXPECT_EQ(end != nullptr, c.read);
        EXPECT_EQ(value, c.value);
        if (end != nullptr) {
            EXPECT_EQ(static_cast<size_t>(end - c.text), c.used);
        }
    }
}

TEST(ReadDecimal, ReadsLikeAtoiWithoutOverflow)
{
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"3128", 3128}, {"  42", 42},        {"+7", 7},         {"-12", -12},
        {"12abc", 12},  {"abc", 0},          {"", 0},           {"\t\n 5", 5},
        {"65617", 65617}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"- 5", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_decimal(c.text), c.expected);
    }
    EXPECT_EQ(read_decimal(nullptr), 0);
}

TEST(CaseBlindCompare, AsciiLettersOnly)
{
    EXPECT_TRUE(equal_ignoring_case("PROXY1", "proxy1"));
    EXPECT_FALSE(equal_ignoring_case("ab", "abc"));
    EXPECT_FALSE(equal_ignoring_case("abc", "ab"));
    EXPECT_TRUE(equal_ignoring_case("", ""));
    // These bytes differ only in bit 0x20, as 'A' and 'a' do; folding by that bit alone, or by a
    // Latin-1 locale, would match them.
    EXPECT_FALSE(equal_ignoring_case("\xc9", "\xe9"));
    EXPECT_TRUE(starts_with_ignoring_case("content-TYPE: x", "Content-Type:"));
    EXPECT_FALSE(starts_with_ignoring_case("Content", "Content-Type:"));
}

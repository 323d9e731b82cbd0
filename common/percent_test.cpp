// Tests of percent-decoding and -encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/percent.h"

TEST(PercentDecode, FormAndPlainRules)
{
    struct Case {
        const char *tag;
        const char *input;
        int plus_is_blank;
        const char *expected;
    } cases[] = {
        {"form password", "pa%24%24+word", 1, "pa$$ word"},
        {"plus kept outside forms", "a+b%20c", 0, "a+b c"},
        {"lower-case hex", "%2f%2F", 1, "//"},
        {"%00 stays", "a%00b", 1, "a%00b"},
        {"lone percent", "100%", 1, "100%"},
        {"one hex digit", "%4", 1, "%4"},
        {"bad second digit", "%4g", 1, "%4g"},
        {"high byte", "%E9", 1, "\xe9"},
        {"decoded percent is not decoded again", "%2541", 1, "%41"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string text = c.input;
        percent_decode(text.data(), c.plus_is_blank);
        EXPECT_STREQ(text.c_str(), c.expected);
    }
}

TEST(PercentEncode, EncodesAllButUnreservedAndCutsBetweenSequences)
{
    char buffer[64] = "x=";
    EXPECT_EQ(percent_encode_append(buffer, sizeof buffer, "a b&c=d/~._-\xe9"), 1);
    EXPECT_STREQ(buffer, "x=a%20b%26c%3Dd%2F~._-%E9");

    char small[5] = "";
    EXPECT_EQ(percent_encode_append(small, sizeof small, "ab&c"), 0);
    EXPECT_STREQ(small, "ab") << "a sequence is never cut in half";

    // Round trip: every byte value survives encoding then form decoding,
    // but for the terminator.
    std::string all;
    for (int c = 1; c < 256; c++)
        all += static_cast<char>(c);
    char wide[1024] = "";
    ASSERT_EQ(percent_encode_append(wide, sizeof wide, all.c_str()), 1);
    percent_decode(wide, 1);
    EXPECT_EQ(std::string(wide), all);
}

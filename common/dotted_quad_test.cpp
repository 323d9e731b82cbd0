// Tests of the strict dotted-quad parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/dotted_quad.h"
#include "common/sockets.h"

TEST(ParseDottedQuad, Cases)
{
    // The rows follow sscanf's rules for %d: blanks and a sign before a number pass, so "-0" is 0,
    // while "1.2.3.-1" fails the range test. -4294967295 could be cut to 1, so its length rules it
    // out first.
    struct Case {
        const char *text;
        int expected;
        const char *address;
    } cases[] = {
        {"10.0.0.1", 1, "10.0.0.1"},
        {"255.255.255.255", 1, "255.255.255.255"},
        {"010.0.0.1", 1, "10.0.0.1"},
        {"+1.2.3.4", 1, "1.2.3.4"},
        {"-0.0.0.0", 1, "0.0.0.0"},
        {"1. 2.3.4", 1, "1.2.3.4"},
        {" 1.2.3.4", 1, "1.2.3.4"},
        {"10.0.0.1 ", 0, nullptr},
        {"10.0.0.1\n", 0, nullptr},
        {"10.0.0", 0, nullptr},
        {"1.2.3.4x", 0, nullptr},
        {"256.1.1.1", 0, nullptr},
        {"1.2.3.-1", 0, nullptr},
        {"1 .2.3.4", 0, nullptr},
        {"10.1.2.256", 0, nullptr},
        {"4294967306.0.0.1", 0, nullptr},
        {"1.2.3.4294967300", 0, nullptr},
        {"1.-4294967295.3.4", 0, nullptr},
        {"000000000000010.0.0.1", 1, "10.0.0.1"},
        {"1.2.3.+0000000000004", 1, "1.2.3.4"},
        {"", 0, nullptr},
        {"host.example", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The marker must survive each refusal.
        uint32_t place = 0xdeadbeef;
        EXPECT_EQ(parse_dotted_quad(c.text, &place), c.expected);
        EXPECT_EQ(parse_dotted_quad(c.text, nullptr), c.expected);
        if (c.address != nullptr)
            EXPECT_EQ(place, inet_addr(c.address));
        else
            EXPECT_EQ(place, 0xdeadbeefu) << "stored on refusal";
    }
}

// Base64: the standard coder of credentials and the strict URL-safe coder
// of sealed tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/base64.h"

TEST(ToBase64, MatchesStandardBase64)
{
    // The high bytes would show a sign extension: ff fe 80 splits into the six-bit values 63, 63,
    // 58 and 0, hence //6A. The long case passes the 76 characters at which MIME coders break a
    // line.
    struct Case {
        const char *tag;
        const char *text;
        const char *expected;
    } cases[] = {
        {"empty", "", ""},
        {"one byte pads ==", "f", "Zg=="},
        {"two bytes pad =", "fo", "Zm8="},
        {"three bytes no pad", "foo", "Zm9v"},
        {"rfc 4648 foobar", "foobar", "Zm9vYmFy"},
        {"credentials", "manager:secret", "bWFuYWdlcjpzZWNyZXQ="},
        {"bytes above 127", "\xff\xfe\x80", "//6A"},
        {"no line breaks in long input",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_STREQ(to_base64(c.text), c.expected);
    }
    // Null gives null, not the empty text that an empty input gives.
    EXPECT_EQ(to_base64(nullptr), nullptr);
}

TEST(ToBase64, OverlongInputStopsAtTheBuffer)
{
    // All 7000 bytes would need 9336 characters. 8188 are 2047 whole groups of four, so the output
    // ends on a group after 6141 input bytes and the rest is dropped.
    std::string big(7000, 'x');
    EXPECT_EQ(strlen(to_base64(big.c_str())), 8188u);
}

TEST(Base64Url, RoundTripsEveryLength)
{
    unsigned char bytes[64];
    // The odd step keeps the 64 values distinct modulo 256, on both sides of 127: 250, 31, 68 and
    // so on.
    for (int i = 0; i < 64; i++)
        bytes[i] = static_cast<unsigned char>(i * 37 + 250);
    // Lengths 0 to 64 meet each remainder modulo 3. The longest takes 86 characters and the NUL,
    // and decodes into a buffer of exactly its size.
    for (size_t n = 0; n <= sizeof bytes; n++) {
        SCOPED_TRACE(n);
        char text[100];
        ASSERT_EQ(base64url_encode(bytes, n, text, sizeof text), 1);
        EXPECT_EQ(strspn(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), strlen(text));
        unsigned char back[64];
        size_t count = 99;
        ASSERT_EQ(base64url_decode(text, back, sizeof back, &count), 1);
        ASSERT_EQ(count, n);
        EXPECT_EQ(memcmp(back, bytes, n), 0);
    }
}

TEST(Base64Url, EncodingRefusesASmallBuffer)
{
    const unsigned char bytes[] = {1, 2, 3, 4};
    char text[6];  // "AQIDBA" needs 7 bytes
    EXPECT_EQ(base64url_encode(bytes, 4, text, sizeof text), 0);
    // A refusal leaves an empty text, not the part that fitted.
    EXPECT_STREQ(text, "");
}

TEST(Base64Url, StrictDecodingRefusesAnythingElse)
{
    // Two characters carry 12 bits for one byte, so the last four must be zero: g is 100000, h is
    // 100001. Three characters leave two spare bits: 8 is 111100, 9 is 111101. One leftover
    // character holds six bits, less than a byte.
    struct Case {
        const char *tag;
        const char *text;
    } cases[] = {
        {"padding", "Zg=="},
        {"standard alphabet plus", "ab+c"},
        {"standard alphabet slash", "ab/c"},
        {"blank inside", "Zm9v Ym"},
        {"one character left over", "Zm9vY"},
        {"spare bits set in a 2-character group", "Zh"},
        {"spare bits set in a 3-character group", "Zm9"},
        {"byte above 127", "Zm\xc3\xa9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        unsigned char bytes[16];
        size_t count = 99;
        EXPECT_EQ(base64url_decode(c.text, bytes, sizeof bytes, &count), 0);
        // The count is reset even when a valid group came first, as in Zm9vY.
        EXPECT_EQ(count, 0u);
    }
    unsigned char small[2];
    size_t count = 0;
    EXPECT_EQ(base64url_decode("Zm9v", small, sizeof small, &count), 0) << "output would not fit";
}

TEST(Base64Decode, StrictStandardForm)
{
    // Padding is required here, while the URL-safe decoder refuses it, so Zg and Zg== swap their
    // results between the two.
    struct Case {
        const char *tag;
        const char *text;
        int ok;
        const char *bytes;
    } cases[] = {
        {"empty", "", 1, ""},
        {"one byte", "Zg==", 1, "f"},
        {"two bytes", "Zm8=", 1, "fo"},
        {"three bytes", "Zm9v", 1, "foo"},
        {"credentials", "bWFuYWdlcjpzZWNyZXQ=", 1, "manager:secret"},
        {"high bytes", "//6A", 1, "\xff\xfe\x80"},
        {"padding left out", "Zg", 0, ""},
        {"three pads", "Z===", 0, ""},
        {"pad inside", "Zg==Zm8=", 0, ""},
        {"spare bits set", "Zh==", 0, ""},
        {"url-safe character", "-_-_", 0, ""},
        {"blank", "Zm9 v", 0, ""},
        {"one character of a group", "Zm9vY===", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        unsigned char bytes[32] = {};
        size_t count = 99;
        ASSERT_EQ(base64_decode(c.text, bytes, sizeof bytes, &count), c.ok);
        if (c.ok)
            EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), count), c.bytes);
        else
            EXPECT_EQ(count, 0u);
    }
    unsigned char small[2];
    size_t count = 0;
    EXPECT_EQ(base64_decode("Zm9v", small, sizeof small, &count), 0);  // does not fit
}

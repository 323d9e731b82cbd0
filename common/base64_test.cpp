// Base64: the standard coder of credentials and of htpasswd's {SHA} form,
// and the strict URL-safe coder of sealed tokens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"

TEST(ToBase64, MatchesStandardBase64)
{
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
    EXPECT_EQ(to_base64(nullptr), nullptr);
}

TEST(ToBase64, OverlongInputStopsAtTheBuffer)
{
    std::string big(7000, 'x');
    EXPECT_EQ(strlen(to_base64(big.c_str())), 8188u);
}

// The bounded standard encoder: the same text as the static one, or
// nothing when the whole does not fit.
TEST(Base64Encode, BoundedStandardEncoding)
{
    struct Case {
        const char *tag;
        std::string bytes;
        size_t size;
        int fitted;
        const char *expected;
    } cases[] = {
        {"empty", "", 1, 1, ""},
        {"one byte pads ==", "f", 5, 1, "Zg=="},
        {"two bytes pad =", "fo", 5, 1, "Zm8="},
        {"rfc 4648 foobar", "foobar", 9, 1, "Zm9vYmFy"},
        {"a NUL byte counts", std::string("\0\0\xff", 3), 5, 1, "AAD/"},
        {"the last group's padding must fit", "f", 4, 0, ""},
        {"no room for the terminator", "foo", 4, 0, ""},
        {"no room at all", "foo", 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        char text[16] = "left over";
        EXPECT_EQ(base64_encode(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size(), text, c.size),
                  c.fitted);
        if (c.expected != nullptr)
            EXPECT_STREQ(text, c.expected);
        else
            EXPECT_STREQ(text, "left over");  // nothing written, not even the terminator
    }
}

namespace {

// The two coders of byte strings, each with its alphabet.
struct Coder {
    const char *name;
    int (*encode)(const unsigned char *, size_t, char *, size_t);
    int (*decode)(const char *, unsigned char *, size_t, size_t *);
    const char *alphabet;  // what an encoding may hold
};

const Coder coders[] = {
    {"standard", base64_encode, base64_decode,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="},
    {"URL-safe", base64url_encode, base64url_decode,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"},
};

// Texts that are not strictly an encoding of the coder named.
struct Refusal {
    const char *coder;
    const char *tag;
    const char *text;
};

}  // namespace

TEST(Base64Coders, RoundTripEveryLength)
{
    unsigned char bytes[64];
    for (int i = 0; i < 64; i++)
        bytes[i] = static_cast<unsigned char>(i * 37 + 250);
    for (const Coder &coder : coders) {
        for (size_t n = 0; n <= sizeof bytes; n++) {
            SCOPED_TRACE(std::string(coder.name) + " " + std::to_string(n));
            char text[100];
            ASSERT_EQ(coder.encode(bytes, n, text, sizeof text), 1);
            EXPECT_EQ(strspn(text, coder.alphabet), strlen(text));
            unsigned char back[64];
            size_t count = 99;
            ASSERT_EQ(coder.decode(text, back, sizeof back, &count), 1);
            ASSERT_EQ(count, n);
            EXPECT_EQ(memcmp(back, bytes, n), 0);
        }
    }
}

TEST(Base64Url, EncodingRefusesASmallBuffer)
{
    const unsigned char bytes[] = {1, 2, 3, 4};
    char text[6];  // "AQIDBA" needs 7 bytes
    EXPECT_EQ(base64url_encode(bytes, 4, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST(Base64Coders, StrictDecodingRefusesAnythingElse)
{
    const Refusal refusals[] = {
        {"standard", "no padding", "Zg"},
        {"standard", "padding short", "Zg="},
        {"standard", "too much padding", "Z==="},
        {"standard", "only padding", "===="},
        {"standard", "padding inside", "Zg==Zm9v"},
        {"standard", "URL-safe minus", "ab-c"},
        {"standard", "URL-safe underscore", "ab_c"},
        {"standard", "line end", "Zm9v\n"},
        {"standard", "spare bits set in a one-byte group", "Zh=="},
        {"standard", "spare bits set in a two-byte group", "Zm9="},
        {"URL-safe", "padding", "Zg=="},
        {"URL-safe", "standard alphabet plus", "ab+c"},
        {"URL-safe", "standard alphabet slash", "ab/c"},
        {"URL-safe", "one character left over", "Zm9vY"},
        {"URL-safe", "spare bits set in a 2-character group", "Zh"},
        {"URL-safe", "spare bits set in a 3-character group", "Zm9"},
    };
    const char *both[][2] = {{"blank inside", "Zm9v Ym9v"}, {"byte above 127", "Zm\xc3\xa9"}};
    for (const Coder &coder : coders) {
        std::vector<Refusal> cases;
        for (const Refusal &refusal : refusals)
            if (strcmp(refusal.coder, coder.name) == 0)
                cases.push_back(refusal);
        for (const auto &text : both)
            cases.push_back({coder.name, text[0], text[1]});
        for (const Refusal &c : cases) {
            SCOPED_TRACE(std::string(coder.name) + ": " + c.tag);
            unsigned char bytes[16];
            size_t count = 99;
            EXPECT_EQ(coder.decode(c.text, bytes, sizeof bytes, &count), 0);
            EXPECT_EQ(count, 0u);
        }
        SCOPED_TRACE(coder.name);
        unsigned char small[2];
        size_t count = 0;
        EXPECT_EQ(coder.decode("Zm9v", small, sizeof small, &count), 0) << "output would not fit";
        EXPECT_EQ(coder.decode("", small, sizeof small, &count), 1);
        EXPECT_EQ(count, 0u);
    }
    // A padded last group decodes to its bytes alone.
    unsigned char small[2];
    size_t count = 0;
    EXPECT_EQ(base64_decode("Zm8=", small, sizeof small, &count), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(small), count), "fo");
}

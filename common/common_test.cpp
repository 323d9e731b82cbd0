// Tests of the common library: each routine against a table of cases.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/c_library.h"
#include "common/describe_errno.h"
#include "common/diagnostic.h"
#include "common/dotted_quad.h"
#include "common/host_name.h"
#include "common/host_port.h"
#include "common/http_date.h"
#include "common/memory.h"
#include "common/percent.h"
#include "common/random_bytes.h"
#include "common/sockets.h"
#include "common/test_platform.h"
#include "common/text.h"
#include "common/wipe_secret.h"

// Sizes of zero, an empty string and a null release are the edges here: each block must hold at
// least one byte that can be used, and xrelease must take null without effect.
TEST(Memory, ZeroSizesStillGiveUsableBlocks)
{
    char *one = static_cast<char *>(xmalloc(0));
    one[0] = 'x';
    xrelease(one);
    // A count of -5 with size 0 must still give a block whose first byte can be read and is zero.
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

// EXPECT_EXIT runs each call in a child process, so the exit with code 1 does not end the test
// program, and the pattern is matched against what the child wrote to standard error.
TEST(MemoryDeathTest, FailuresEndTheProcessWithTheirLabel)
{
    EXPECT_EXIT(xstrdup(nullptr), testing::ExitedWithCode(1), "xstrdup: tried to dup a NULL pointer!");
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer an impossible allocation is the sanitizer's own report.
    EXPECT_EXIT(xmalloc(SIZE_MAX / 2), testing::ExitedWithCode(1), "^malloc: ");
    // The product of count and size does not fit in size_t. The message must carry the xcalloc
    // label, where the plain request above carries malloc.
    EXPECT_EXIT(xcalloc(INT_MAX, SIZE_MAX / 4), testing::ExitedWithCode(1), "^xcalloc: ");
#endif
}

TEST(CopyBounded, Cases)
{
    // The size counts the terminator: size 4 leaves three characters of "abcdef", and size 1
    // leaves none.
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
        // The fill makes a write past the size visible: with size 4, bytes 0 to 3 hold "abc" and
        // its terminator, and buffer[4] must still be 'Z'. The buffer is larger than the largest
        // size in the table, so that byte is inside it.
        memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(copy_bounded(buffer, c.source, c.size), buffer);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], 'Z') << "wrote past the size";
    }
    // With size 0 there is no room even for a terminator, so the target must stay as it was. A
    // null target is handed back as null.
    char untouched[4] = "xyz";
    EXPECT_EQ(copy_bounded(untouched, "abc", 0), untouched);
    EXPECT_STREQ(untouched, "xyz");
    EXPECT_EQ(copy_bounded(nullptr, "abc", 4), nullptr);
}

TEST(AppendBounded, ReportsCutsAndNeverOverruns)
{
    // Eight bytes hold seven characters and the terminator; the checks below fill them in steps.
    char buffer[8] = "ab";
    EXPECT_EQ(append_bounded(buffer, sizeof buffer, "cd"), 1);
    EXPECT_STREQ(buffer, "abcd");
    // After "abcd" three characters still fit, so "efg" is taken, the "h" is dropped and the
    // result 0 reports the cut.
    EXPECT_EQ(append_bounded(buffer, sizeof buffer, "efgh"), 0);
    EXPECT_STREQ(buffer, "abcdefg");
    // A full buffer is left alone, and the lost text is still reported.
    EXPECT_EQ(append_format(buffer, sizeof buffer, "%d", 1), 0);
    EXPECT_STREQ(buffer, "abcdefg");
    char numbers[8] = "";
    EXPECT_EQ(append_format(numbers, sizeof numbers, "%d-%s", 42, "x"), 1);
    EXPECT_STREQ(numbers, "42-x");
    // Formatted text is cut in the same way: "42-x" leaves room for three characters, so 1234
    // arrives as "123".
    EXPECT_EQ(append_format(numbers, sizeof numbers, "%d", 1234), 0);
    EXPECT_STREQ(numbers, "42-x123");
}

TEST(ReadWholeNumber, DigitsOnlyUpToTheLimit)
{
    // The limit is inclusive: with limit 100, "100" is read and "101" is refused. Blanks and signs
    // are refused too, unlike in read_decimal.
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
        // The 7 is a marker: rows that are refused expect it back, so a null result must come with
        // nothing stored.
        unsigned long long value = 7;
        const char *end = read_whole_number(c.text, c.limit, &value);
        EXPECT_EQ(end != nullptr, c.read);
        EXPECT_EQ(value, c.value);
        if (end != nullptr) {
            // The returned pointer stands at the first byte not taken, two past the start for
            // "10s".
            EXPECT_EQ(static_cast<size_t>(end - c.text), c.used);
        }
    }
}

TEST(HostPort, OneItemOfAList)
{
    // A port counts digits as well as value: "0080" reads as 80, but the nine digits of
    // "000000080" are refused. bare_ipv6 decides whether the colons of "fe80::1" belong to an
    // address or introduce a port.
    struct Case {
        const char *tag;
        const char *text;
        int bare_ipv6;
        const char *host;    // "" when the item is none
        int port;            // 7 when the item names none
        const char *reason;  // the start of the reason, or "" for none
    } cases[] = {
        {"name", "proxy1.example", 0, "proxy1.example", 7, ""},
        {"name and port", "Proxy_1:8080", 0, "Proxy_1", 8080, ""},
        {"dotted quad and port", "127.0.0.1:3128", 0, "127.0.0.1", 3128, ""},
        {"IPv6 in brackets", "[::1]", 0, "::1", 7, ""},
        {"IPv6 in brackets with a port", "[FE80::1]:65535", 0, "FE80::1", 65535, ""},
        {"mapped IPv4 in brackets", "[::ffff:127.0.0.1]:1", 0, "::ffff:127.0.0.1", 1, ""},
        {"leading zeros of a port", "h:0080", 0, "h", 80, ""},
        {"bare IPv6 when allowed", "fe80::1", 1, "fe80::1", 7, ""},
        {"bare IPv6 otherwise", "fe80::1", 0, "", 7, "a port is"},
        {"bare IPv6 of other bytes", "fe80::x", 1, "", 7, "an IPv6 address holds"},
        {"a name in brackets", "[localhost]:3128", 1, "", 7, "brackets hold an IPv6"},
        {"IPv4 in brackets", "[127.0.0.1]", 0, "", 7, "brackets hold an IPv6"},
        {"empty brackets", "[]:80", 0, "", 7, "it names no host"},
        {"bracket never closed", "[::1:80", 1, "", 7, "an opening bracket"},
        {"something after the brackets", "[::1]80", 0, "", 7, "a port follows"},
        {"colon without a port", "h:", 0, "", 7, "a port follows"},
        {"no host", ":80", 0, "", 7, "it names no host"},
        {"empty", "", 1, "", 7, "it names no host"},
        {"port 0", "h:0", 0, "", 7, "a port is"},
        {"port 65536", "h:65536", 0, "", 7, "a port is"},
        {"port with a sign", "h:+80", 0, "", 7, "a port is"},
        {"port with a blank", "h: 80", 0, "", 7, "a port is"},
        {"port with letters", "h:80x", 0, "", 7, "a port is"},
        {"port of many digits", "h:000000080", 0, "", 7, "a port is"},
        {"name with a slash", "h/x:80", 0, "", 7, "a host name holds"},
        {"name with a percent sign", "h%41", 0, "", 7, "a host name holds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // The two start values tell the outcomes apart: a refused item must empty the host, while
        // the port stays 7 both on refusal and when the item names none.
        char host[64] = "x";
        int port = 7;
        const char *reason = host_port_read(c.text, strlen(c.text), c.bare_ipv6, host, sizeof host, &port);
        // Only the start of the reason is compared, cut to the length of the expected text. An
        // empty expectation would match any reason, so the next check also demands null exactly
        // where no reason is expected.
        EXPECT_EQ(std::string(reason ? reason : "").substr(0, strlen(c.reason)), c.reason);
        EXPECT_EQ(reason == nullptr, c.reason[0] == '\0');
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
    // Only the bytes given are read: a port is not read on into the text
    // after the item, nor a host past its room.
    char host[8];
    int port = 7;
    // Length 3 covers only "h:1", so the port must be 1 and not 1234.
    EXPECT_EQ(host_port_read("h:1234", 3, 0, host, sizeof host, &port), nullptr);
    EXPECT_EQ(port, 1);
    // Eight characters need nine bytes with the terminator, so a host of that length is refused
    // and emptied rather than cut. The seven of "sevench" just fit.
    EXPECT_NE(host_port_read("eightchr", 8, 0, host, sizeof host, &port), nullptr);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(host_port_read("sevench", 7, 0, host, sizeof host, &port), nullptr);
    EXPECT_STREQ(host, "sevench");
}

TEST(ReadDecimal, ReadsLikeAtoiWithoutOverflow)
{
    // Leading white space and one sign are taken, and reading stops at the first byte that is no
    // digit, so "- 5" gives 0. Values beyond an int stop at INT_MAX or INT_MIN instead of
    // wrapping.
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
    // Both orders are tried, so a text that is only the start of the other is unequal whichever
    // side it stands on.
    EXPECT_FALSE(equal_ignoring_case("ab", "abc"));
    EXPECT_FALSE(equal_ignoring_case("abc", "ab"));
    EXPECT_TRUE(equal_ignoring_case("", ""));
    // These bytes are an upper and lower case pair in Latin-1; they must stay different because
    // only ASCII letters are folded.
    EXPECT_FALSE(equal_ignoring_case("\xc9", "\xe9"));
    EXPECT_TRUE(starts_with_ignoring_case("content-TYPE: x", "Content-Type:"));
    // A text that ends before the prefix does is no match.
    EXPECT_FALSE(starts_with_ignoring_case("Content", "Content-Type:"));
}

TEST(PercentDecode, FormAndPlainRules)
{
    // Sequences that are incomplete or not hexadecimal stay as they are, and so does %00, whose
    // zero byte would end the text early. "%2541" becomes "%41" and no further, since the text is
    // decoded in one pass.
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
        // Decoding happens in place, which works because three bytes become one and the text never
        // grows. The std::string keeps its old length, so the result is read through c_str() up to
        // the new terminator.
        percent_decode(text.data(), c.plus_is_blank);
        EXPECT_STREQ(text.c_str(), c.expected);
    }
}

TEST(PercentEncode, EncodesAllButUnreservedAndCutsBetweenSequences)
{
    // The output is added after the "x=" already there, whose "=" stays unencoded.
    char buffer[64] = "x=";
    EXPECT_EQ(percent_encode_append(buffer, sizeof buffer, "a b&c=d/~._-\xe9"), 1);
    EXPECT_STREQ(buffer, "x=a%20b%26c%3Dd%2F~._-%E9");

    char small[5] = "";
    // Four characters fit. "ab" takes two, and "%26" would need three more, so the output ends
    // there and the "c" is not added behind the gap.
    EXPECT_EQ(percent_encode_append(small, sizeof small, "ab&c"), 0);
    EXPECT_STREQ(small, "ab") << "a sequence is never cut in half";

    // Round trip: every byte value survives encoding then form decoding,
    // but for the terminator.
    std::string all;
    // The loop starts at 1 because a zero byte would end the C string passed to the encoder.
    for (int c = 1; c < 256; c++)
        all += static_cast<char>(c);
    // Even if each of the 255 bytes became a three-byte sequence, 765 bytes and a terminator would
    // fit.
    char wide[1024] = "";
    ASSERT_EQ(percent_encode_append(wide, sizeof wide, all.c_str()), 1);
    // With plus_is_blank set, a '+' comes back only if the encoder wrote it as a sequence.
    percent_decode(wide, 1);
    EXPECT_EQ(std::string(wide), all);
}

TEST(DescribeErrno, KnownAndUnknownNumbers)
{
    errno = ENOENT;
    EXPECT_EQ(std::string(describe_errno()), "(2) " + std::string(strerror(ENOENT)));
    // Every number up to the last that the C library names has its text,
    // also those between that it leaves unnamed.
    ASSERT_GT(c_library_error_count(), ERANGE);
    for (int number = 0; number < c_library_error_count(); number++) {
        SCOPED_TRACE(number);
        // Set right before the call, after the trace line, so that nothing run in between can
        // replace the number.
        errno = number;
        EXPECT_EQ(std::string(describe_errno()), "(" + std::to_string(number) + ") " + strerror(number));
    }
    // A number below the table and one far above it both give the constant, without a number in
    // brackets.
    errno = -1;
    EXPECT_STREQ(describe_errno(), "Unknown");
    errno = 100000;
    EXPECT_STREQ(describe_errno(), "Unknown");
}

TEST(ParseDottedQuad, Cases)
{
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
        // A value that no row expects, so a store on refusal shows up.
        uint32_t place = 0xdeadbeef;
        EXPECT_EQ(parse_dotted_quad(c.text, &place), c.expected);
        // The place is optional: without it the call only tests the text and must give the same
        // answer.
        EXPECT_EQ(parse_dotted_quad(c.text, nullptr), c.expected);
        if (c.address != nullptr)
            EXPECT_EQ(place, inet_addr(c.address));
        else
            EXPECT_EQ(place, 0xdeadbeefu) << "stored on refusal";
    }
}

TEST(FormatHttpDate, GreenwichTimeWhateverTheZone)
{
    // In a zone behind Greenwich, local time would show the wrong hour and even the wrong day.
    // tzset makes the C library take up the changed variable.
    test_set_variable("TZ", "America/New_York");
    tzset();
    EXPECT_STREQ(format_http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    // This is 20810 days and 16000 seconds after the epoch, hence 04:26:40; New York time would
    // give 23:26:40 on the day before.
    EXPECT_STREQ(format_http_date(1798000000), "Wed, 23 Dec 2026 04:26:40 GMT");
    EXPECT_STREQ(format_iso_time(0), "1970-01-01T00:00:00Z");
    EXPECT_STREQ(format_iso_time(1798000000), "2026-12-23T04:26:40Z");
    // Later tests in the same process must not inherit the zone.
    test_set_variable("TZ", nullptr);
    tzset();
}

// The dates are broken down and formatted without gmtime and strftime:
// they must still be what those write in the C locale, on every edge of
// the calendar, and on every day of a span of leap and century years.
TEST(FormatHttpDate, AsStrftimeWritesThem)
{
    // Leap day 2000, the last second of a year, 2^31 - 1 and 2^31, and 2100,
    // a century that is no leap year.
    std::vector<long long> times = {0,          59,         951782400,  951868799, 978307199,
                                    1798000000, 2147483647, 2147483648, 4102444800};
    // Each step of 37 days, one hour and one second moves the weekday on by two and shifts the
    // time of day, so about 1300 moments mix weekdays, months and hours. The 800 extra days carry
    // the span past February 2100.
    for (long long day = 0; day < 4102444800LL + 86400 * 800; day += 86400 * 37 + 3601)
        times.push_back(day);
    for (long long moment : times) {
        time_t when = static_cast<time_t>(moment);
        // A 32-bit time_t cannot hold 2147483648, so the value comes back changed from the
        // conversion.
        if (when != moment)
            continue;  // past a 32-bit time_t
        SCOPED_TRACE(static_cast<long long>(when));
        struct tm parts;
        ASSERT_EQ(c_library_utc_time(when, &parts), 0);
        char http[128], iso[32];
        // strftime returns 0 when the text does not fit, which would leave the array unusable. Its
        // day and month names are English because a program stays in the C locale until it calls
        // setlocale.
        ASSERT_GT(strftime(http, sizeof http, "%a, %d %b %Y %H:%M:%S GMT", &parts), 0u);
        ASSERT_GT(strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &parts), 0u);
        // ASSERT ends the test at the first wrong date instead of repeating one mistake for
        // hundreds of moments.
        ASSERT_STREQ(format_http_date(when), http);
        ASSERT_STREQ(format_iso_time(when), iso);
    }
}

TEST(LocalHostName, GivesSomeNameOfThisMachine)
{
    const char *name = local_host_name();
    // ASSERT, because strlen below must not be given null.
    ASSERT_NE(name, nullptr);
    EXPECT_GT(strlen(name), 0u);
    // The name lives in a 128-byte buffer with its terminator, so 127 characters are the most. Its
    // value depends on the machine and its resolver, so only the length is checked.
    EXPECT_LT(strlen(name), 128u);
}

TEST(DiagnosticLine, OneLineWithTheNameAndACutText)
{
    // The limit counts the text alone: the longest line is 9 bytes of "dirbind: ", 1023 of text
    // and the line end, 1033 in all.
    struct Case {
        const char *tag;
        std::string text, written;
    } cases[] = {
        {"plain", "file gone", "dirbind: file gone\n"},
        {"empty", "", "dirbind: \n"},
        {"the longest text whole", std::string(diagnostic_text_limit, 'x'),
         "dirbind: " + std::string(diagnostic_text_limit, 'x') + "\n"},
        {"a longer one cut, its line end kept", std::string(diagnostic_text_limit + 50, 'y'),
         "dirbind: " + std::string(diagnostic_text_limit, 'y') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // The capture redirects the file descriptor itself, so output that bypasses stdio is
        // caught too.
        testing::internal::CaptureStderr();
        diagnostic_line("dirbind", "%s", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
    }
}

TEST(RandomBytes, TwoDrawsDiffer)
{
    // Both arrays start equal, so a source that reports success without writing anything fails the
    // last check. Two real draws of 16 bytes are equal by chance once in 2^128.
    unsigned char first[16] = {};
    unsigned char second[16] = {};
    ASSERT_EQ(random_bytes(first, sizeof first), 0);
    ASSERT_EQ(random_bytes(second, sizeof second), 0);
    EXPECT_NE(memcmp(first, second, sizeof first), 0);
}

TEST(WipeSecret, ClearsExactlyTheBytesGiven)
{
    char secret[] = "pa$$word";
    wipe_secret(secret, 4);
    // Both strings are built with an explicit length of nine bytes, terminator included; a C
    // string comparison would stop at the first wiped byte.
    EXPECT_EQ(std::string(secret, sizeof secret), std::string("\0\0\0\0word\0", sizeof secret));
    // Length 0 must touch nothing, so the byte after the wiped four is still there.
    wipe_secret(secret, 0);
    EXPECT_EQ(secret[4], 'w');
}

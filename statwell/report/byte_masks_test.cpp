// Byte class masks: the quick way the target offers agrees with the plain
// loop, which agrees with the class table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statwell/report/byte_masks.h"

namespace {

// Prints all five masks into one string, so that a single comparison covers them and a failure
// shows both sides in hexadecimal, each mask padded to 16 digits.
std::string describe(const ByteMasks &m)
{
    char text[200];
    snprintf(text, sizeof text, "tab %016llx end %016llx blank %016llx not_numeric %016llx special %016llx",
             static_cast<unsigned long long>(m.tab), static_cast<unsigned long long>(m.row_end),
             static_cast<unsigned long long>(m.blank), static_cast<unsigned long long>(m.not_numeric),
             static_cast<unsigned long long>(m.special));
    return text;
}

// Holds the two ways to each other and does not tell which is right; EveryByteAtEveryPlace also
// checks the plain masks against the class table, which makes them the reference.
void expect_agreeing(const unsigned char *text)
{
    ByteMasks quick, plain;
    byte_masks(text, &quick);
    byte_masks_plain(text, &plain);
    EXPECT_EQ(describe(quick), describe(plain));
}

}  // namespace

TEST(ByteMasks, EveryByteAtEveryPlace)
{
    unsigned char text[byte_masks_width];
    for (int c = 0; c < 256; c++)
        for (int at = 0; at < byte_masks_width; at++) {
            SCOPED_TRACE("byte " + std::to_string(c) + " at " + std::to_string(at));
            memset(text, 'a', sizeof text);
            text[at] = static_cast<unsigned char>(c);
            expect_agreeing(text);
            ByteMasks plain;
            byte_masks_plain(text, &plain);
            uint64_t bit = uint64_t{1} << at;
            unsigned int classes = byte_classes.of[c];
            EXPECT_EQ((plain.tab & bit) != 0, c == '\t');
            EXPECT_EQ((plain.row_end & bit) != 0, c == '\n' || c == '\0');
            EXPECT_EQ((plain.blank & bit) != 0, (classes & blank) != 0);
            EXPECT_EQ((plain.not_numeric & bit) != 0, (classes & not_numeric) != 0);
            EXPECT_EQ((plain.special & bit) != 0, (classes & special) != 0);
            // Classing stops after the step that holds a row end.
            int classed = (c == '\n' || c == '\0') ? (at / byte_masks_step + 1) * byte_masks_step : byte_masks_width;
            // The bits from classed up, which the plain loop must leave clear. With a step of 16,
            // a newline at 20 would give (20 / 16 + 1) * 16 = 32, so bits 32 to 63 are checked. A
            // 64-bit value may not be shifted by 64, hence the separate zero for a window classed
            // whole.
            uint64_t beyond = classed == 64 ? 0 : ~uint64_t{0} << classed;
            EXPECT_EQ(plain.not_numeric & beyond, 0u);
        }
}

TEST(ByteMasks, RandomWindows)
{
    unsigned char text[byte_masks_width];
    // A fixed seed gives the same windows on each run, so a failing i can be reproduced.
    unsigned int seed = 7;
    for (int i = 0; i < 20000; i++) {
        for (unsigned char &c : text) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 23, since the lowest bits of such a generator repeat after short
            // cycles.
            c = static_cast<unsigned char>(seed >> 16);
            if (c == '\n' || c == '\0')
                c = 'a';  // most windows without a row end
        }
        seed = seed * 1103515245u + 12345u;
        // True when the top two bits are zero, about one window in four; the remaining bits choose
        // the newline's place.
        if (seed >> 30 == 0)
            text[(seed >> 16) % byte_masks_width] = '\n';
        SCOPED_TRACE(i);
        expect_agreeing(text);
    }
}

// The short check of the exports agrees with its plain loop for every byte
// at every place inside and just outside the length asked about.
TEST(ByteMasks, ShortCheckAgreesWithItsLoop)
{
    // The two questions are those the exports' cell writers ask: quote and comma for CSV; quote,
    // backslash and control bytes for JSON.
    struct Asked {
        unsigned char one, two;
        int controls;
    } asked[] = {{'"', ',', 0}, {'"', '\\', 1}};
    unsigned char text[byte_masks_step];
    for (const Asked &a : asked)
        for (int c = 0; c < 256; c++)
            for (size_t length = 0; length <= byte_masks_step; length++)
                for (size_t at = 0; at < byte_masks_step; at++) {
                    memset(text, 'a', sizeof text);
                    text[at] = static_cast<unsigned char>(c);
                    ASSERT_EQ(byte_masks_short_any(text, length, a.one, a.two, a.controls),
                              byte_masks_short_any_plain(text, length, a.one, a.two, a.controls))
                        << "byte " << c << " at " << at << " of " << length << " asked for " << a.one << a.two
                        << a.controls;
                }
}

// The whole-row checks and copy of the exports agree with their plain
// loops for every byte at every place, inside and just past the count.
TEST(ByteMasks, WholeRowHelpersAgreeWithTheirLoops)
{
    struct Asked {
        // Four bytes are asked about at once; the JSON set has only two, so it repeats them to
        // fill the array.
        unsigned char bytes[4];
        int controls;
    } asked[] = {{{',', '"', '\r', '\n'}, 0}, {{'=', '+', '-', '@'}, 0}, {{'"', '\\', '"', '\\'}, 1}};
    unsigned char text[byte_masks_width];
    char quick[byte_masks_width], plain[byte_masks_width];
    // The count stays below the width, as in the exports, where it is the place of a row end bit
    // within the window.
    for (int c = 0; c < 256; c++)
        for (unsigned int count = 0; count < byte_masks_width; count++)
            for (unsigned int at = 0; at < byte_masks_width; at++) {
                memset(text, 'a', sizeof text);
                text[at] = static_cast<unsigned char>(c);
                for (const Asked &a : asked)
                    ASSERT_EQ(byte_masks_any(text, count, a.bytes, a.controls),
                              byte_masks_any_plain(text, count, a.bytes, a.controls))
                        << "byte " << c << " at " << at << " of " << count;
                // Both buffers start alike and are compared whole, so a quick copy that writes
                // past count where the plain one does not would show.
                memset(quick, 'z', sizeof quick);
                memset(plain, 'z', sizeof plain);
                byte_masks_copy_tabs_as(quick, text, count, ',');
                byte_masks_copy_tabs_as_plain(plain, text, count, ',');
                // The explicit size keeps a copied NUL from ending the comparison early.
                ASSERT_EQ(std::string(quick, sizeof quick), std::string(plain, sizeof plain))
                    << "byte " << c << " at " << at << " of " << count;
            }
}

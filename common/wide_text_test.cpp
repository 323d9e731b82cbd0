// The wide forms of request texts: UTF-8 when the text is strictly UTF-8,
// the ANSI code page otherwise, nothing when the text does not fit.
#include "common/wide_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring ansi_reading(const char *text)
{
    wchar_t wide[64];
    int converted = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64);
    return converted > 0 ? std::wstring(wide) : std::wstring();
}

}  // namespace

TEST(WideText, Utf8FirstThenTheAnsiCodePage)
{
    struct Case {
        const char *tag;
        const char *text;
        std::wstring expected;
    } cases[] = {
        {"ASCII", "alice", L"alice"},
        {"empty", "", L""},
        {"UTF-8 of two bytes", "J\xc3\xbcrgen", L"J\u00fcrgen"},
        {"UTF-8 of three bytes", "\xe5\xa4\xaa\xe9\x83\x8e", L"\u592a\u90ce"},
        {"UTF-8 of four bytes", "x\xf0\x9f\x94\x91", L"x\U0001F511"},
        // Not UTF-8: a lone Latin-1 byte, an overlong form, a surrogate.
        {"a byte of the code page", "J\xfcrgen", ansi_reading("J\xfcrgen")},
        {"overlong slash", "a\xc0\xaf", ansi_reading("a\xc0\xaf")},
        {"encoded surrogate", "\xed\xa0\x80", ansi_reading("\xed\xa0\x80")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        wchar_t wide[64];
        EXPECT_EQ(wide_from_text(c.text, wide, 64), 0);
        EXPECT_EQ(std::wstring(wide), c.expected);
    }
}

TEST(WideText, WhatDoesNotFitGivesNothing)
{
    wchar_t wide[4];
    EXPECT_EQ(wide_from_text("abc", wide, 4), 0);
    EXPECT_EQ(wide_from_text("abcd", wide, 4), -1);
    EXPECT_EQ(wide[0], L'\0');
    EXPECT_EQ(wide_from_text(nullptr, wide, 4), -1);
    char text[4];
    EXPECT_EQ(text_from_wide(L"\u00fc", text, 3), 0);
    EXPECT_EQ(std::string(text), "\xc3\xbc");
    EXPECT_EQ(text_from_wide(L"\u00fc\u00fc", text, 4), -1);
    EXPECT_EQ(text[0], '\0');
}

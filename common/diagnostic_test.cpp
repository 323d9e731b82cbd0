// Tests of a plug-in's line on standard error.
#include <gtest/gtest.h>

#include <string>

#include "common/diagnostic.h"

TEST(DiagnosticLine, OneLineWithTheNameAndACutText)
{
    // The last two rows stand on either side of the limit: 1023 bytes pass whole, and of 1073 the
    // last 50 are dropped while the line end stays.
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
        testing::internal::CaptureStderr();
        // The text goes in as an argument of "%s", so it is never read as a format itself.
        diagnostic_line("dirbind", "%s", c.text.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
    }
}

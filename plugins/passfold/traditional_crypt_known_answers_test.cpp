// Known answers of the traditional crypt, made with libxcrypt on Linux: the
// independent check on platforms without a system crypt to compare with.
#include <gtest/gtest.h>

#include <string>

#include "plugins/passfold/traditional_crypt.h"

TEST(TraditionalCrypt, KnownAnswersOfTheSystemCrypt)
{
    struct Case {
        const char *password, *salt, *hash;
    } cases[] = {
        {"", "..", "..X8NBuQ4l6uQ"},
        {"a", "ab", "abxxB7HlIeckU"},
        {"password", "ab", "abJnggxhB/yWI"},
        {"12345678", "zz", "zzRtj6pNdfpLE"},
        {"123456789", "zz", "zzRtj6pNdfpLE"},
        {"pass word", "Zq", "ZqytgJouQ1d8A"},
        {"~!@#$%^&", "./", "./uVZNT8AGBGQ"},
        {"secret", "..", "..EBVOMug1tuI"},
        {"S`", "X1", "X1NrKvroRQG7Y"},
        {"xc6!h!", "O8", "O89Dk3rwYFar6"},
        {"}zHG", "OR", "ORt71/x6GRSBE"},
        {"XJ1", "Eu", "EuXX9cCRarifw"},
        {"2", "c3", "c3lPsaW3acAFk"},
        {"5wmJ", "l7", "l7LL0ck.FtSlc"},
        {"/:,W", "2L", "2LnHXPjZPN4EE"},
        {"^iWq+8", "WQ", "WQcr2LMDRG/9g"},
        {"<VO4!Vod", "V6", "V6PGt3Za1EhKc"},
        {"]`LIBC", "cF", "cFW0/2I62xM42"},
        {"x", "Z7", "Z7NdUENyZUAAg"},
        {":9FI/*", "Lx", "LxXU7Xy9ACFwA"},
        {"9", "7x", "7x/KW25ubUzTo"},
        {")S}1M", "2U", "2U1WTOk7q5rao"},
        {"M~kcWfAy", "nd", "ndJeQofCj5B/Q"},
        {"</u\\F^t", "rv", "rvZDUFIIomIiE"},
        // Inputs the system crypt refuses, by the rules for them: the high
        // bit ignored; a one-character salt counts its terminator as "G";
        // the byte E9 counts as 59 ("v").
        {"p\xe1ss", "Q9", "Q9XEArQDZOgqI"},
        {"secret", "q", "qq3oSXZZIIFAA"},
        {"secret", "\xe9.", "\xe9.nehbb0Tf7G2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.salt);
        EXPECT_EQ(std::string(traditional_crypt(c.password, c.salt)), c.hash);
    }
}

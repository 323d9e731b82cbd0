// Known answers of the forms passfold computes itself, made on Linux with
// libxcrypt (bcrypt, sha-crypt) and APR-util ($apr1$, {SHA}); the same
// table is checked on every platform, Windows included, over its own
// digest back end. A row without a hash is a setting that both refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/passfold/password_forms.h"

namespace {

// Runs one table of passwords and settings through hashing, recognition and checking, then tries
// the result size at its boundary. A row with a hash must reproduce it exactly and then serve as a
// stored hash, against which altered passwords and altered hashes fail. A row whose hash is null
// must be refused with an empty result. Both tests walk the same table, so a new row is covered by
// each without further code.
struct KnownAnswer {
    // Names the row in failure messages, since one test body runs them all.
    const char *tag;
    // A std::string lets a row build a long password, such as 72 times 'z' plus "beyond". It is
    // passed on through c_str(), so a zero byte inside it would end the password early.
    std::string password;
    // The setting need not be a literal prefix of the hash: "$apr1$saltsaltmore$x" gives a hash
    // starting "$apr1$saltsalt$", and a bcrypt salt ending in "v" comes back ending in "u",
    // because 22 characters of 6 bits hold 132 bits and the salt uses 128.
    const char *setting, *hash;
};

// clang-format off
const KnownAnswer known_answers[] = {
        {"apr1, empty password and salt", "", "$apr1$", "$apr1$$J/S5FGXXjRRxbhIznTb/E1"},
        {"apr1, salt of eight", "password", "$apr1$saltsalt", "$apr1$saltsalt$yAAkm4libquA.ZWLHbSBq/"},
        {"apr1, salt cut at eight", "password", "$apr1$saltsaltmore$x", "$apr1$saltsalt$yAAkm4libquA.ZWLHbSBq/"},
        {"apr1, password longer than a digest", std::string(100, 'x'), "$apr1$ab$", "$apr1$ab$fJbkU2xnhI6N1bBb8S9kI1"},
        {"apr1, high bytes", "\xe9t\xe9", "$apr1$Zz./09$", "$apr1$Zz./09$si2OWnSHvEhO2y2euek2O1"},
        {"apr1, htpasswd's kind of salt", "Pass8chr", "$apr1$r31.....$", "$apr1$r31.....$KnLVTzdobXYDLUiq1j.hU/"},
        {"SHA-1, empty", "", "{SHA}", "{SHA}2jmj7l5rSw0yVb/vlWAYkK/YBwk="},
        {"SHA-1, plain", "password", "{SHA}", "{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g="},
        {"SHA-1, high bytes and blanks", "\xff\x80 \x09", "{SHA}", "{SHA}Ny73aEWzGJpUJrImMYPGGk51GjU="},
        {"SHA-1, long", std::string(300, 'y'), "{SHA}", "{SHA}ghTY8b2D7IGy+/ZDla7077hTePo="},
        {"bcrypt, empty password", "", "$2b$04$abcdefghijklmnopqrstuu", "$2b$04$abcdefghijklmnopqrstuubyCG3zY1GIXMyxfivm.ClDiInHzxjiq"},
        {"bcrypt, 2y cost 5", "password", "$2y$05$abcdefghijklmnopqrstuu", "$2y$05$abcdefghijklmnopqrstuuWG29KuyeAicPCJODk1zjyGvyQUU2awu"},
        {"bcrypt, 2a", "password", "$2a$04$abcdefghijklmnopqrstuu", "$2a$04$abcdefghijklmnopqrstuughE8Ev8uGFaUgY2cNEySvxngrb/Jzdm"},
        {"bcrypt, last salt character's spare bits", "password", "$2b$04$abcdefghijklmnopqrstuv", "$2b$04$abcdefghijklmnopqrstuughE8Ev8uGFaUgY2cNEySvxngrb/Jzdm"},
        {"bcrypt, 72 bytes", std::string(72, 'z'), "$2b$04$abcdefghijklmnopqrstuu", "$2b$04$abcdefghijklmnopqrstuu7c/9gwyU5n92/NDnt1NVdILq9XYhttG"},
        {"bcrypt, past 72 bytes", std::string(72, 'z') + "beyond", "$2b$04$abcdefghijklmnopqrstuu", "$2b$04$abcdefghijklmnopqrstuu7c/9gwyU5n92/NDnt1NVdILq9XYhttG"},
        {"bcrypt, 2a, a high byte the old reading changes", "\xa3", "$2a$04$abcdefghijklmnopqrstuu", "$2a$04$abcdefghijklmnopqrstuurz1efvzeJjL4mQ813hrZNg3p1.ivOii"},
        {"bcrypt, 2b, the same", "\xa3", "$2b$04$abcdefghijklmnopqrstuu", "$2b$04$abcdefghijklmnopqrstuurz1efvzeJjL4mQ813hrZNg3p1.ivOii"},
        {"bcrypt, 2a, high bytes the old reading keeps", std::string(72, '\xff'), "$2a$04$abcdefghijklmnopqrstuu", "$2a$04$abcdefghijklmnopqrstuuFqHjb/rDLNN/ZBWitRnJrogHVUGKnN."},
        {"bcrypt, 2b, the same bytes", std::string(72, '\xff'), "$2b$04$abcdefghijklmnopqrstuu", "$2b$04$abcdefghijklmnopqrstuuJjey955Nv64O8Kva4YV/3hJowaKUXkS"},
        {"bcrypt, 2a, U*U", "U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"},
        {"sha-crypt, SHA-256 default rounds", "Hello world!", "$5$saltstring", "$5$saltstring$5B8vYYiY.CVt1RlTTf8KbXBH3hsxY/GNooZaBBGWEc5"},
        {"sha-crypt, SHA-512 default rounds", "Hello world!", "$6$saltstring", "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/O817G3uBnIFNjnQJuesI68u4OTLiBFdcbYEdFCoEOfaS35inz1"},
        {"sha-crypt, SHA-256 rounds stated, salt cut at 16", "Hello world!", "$5$rounds=5000$toolongsaltstring", "$5$rounds=5000$toolongsaltstrin$0vuwUia3Nx9V/DqToMS8YLcfXpEXmSaC8wgguLIbus2"},
        {"sha-crypt, SHA-512 fewest rounds", "Hello world!", "$6$rounds=1000$saltstring$", "$6$rounds=1000$saltstring$Zu2Vknok2/f53APfN687ADnzeNBLcsEgTwvcBHMD2./07rZQAt8vsuKVufD15dyZh.LOLB/uZKf6I3GyON4bp/"},
        {"sha-crypt, SHA-512 empty password and salt", "", "$6$", "$6$$/chiBau24cE26QQVW3IfIe68Xu5.JQ4E8Ie7lcRLwqxO5cxGuBhqF2HmTL.zWJ9zjChg3yJYFXeGBQ2y3Ba1d1"},
        {"sha-crypt, SHA-256 password longer than three digests", std::string(200, 'q'), "$5$rounds=1001$long", "$5$rounds=1001$long$Pby2FZ5TAcb2TTgHQfEHZv7todYFU2cuRGg7bGfuFh6"},
        {"sha-crypt, SHA-512 password longer than two digests", std::string(130, 'w'), "$6$rounds=1002$a.b/c", "$6$rounds=1002$a.b/c$8IIY9ZK2JTRhd1sqpxw.3tMEMpGd0LOPeWWEdF0jXn0MywqK71Wgip0RMMivSO3YQ6H5v9TDV5vyvP8h592tl0"},
        {"sha-crypt, SHA-512 high bytes, odd salt characters", "\xe9\xff\x01x", "$6$x\"#%&'()+,-./<", "$6$x\"#%&'()+,-./<$aGlN3xhhUlfIWm4HjqsQXRu5DSGEIVq9veJC17Ci.HWzzoJwZJ0DoU5Hk9tQ2d9wTD7oUj4jGTB380XT9vSf01"},
        {"refused, bcrypt cost 3", "pw", "$2b$03$abcdefghijklmnopqrstuu", nullptr},
        {"refused, bcrypt cost 32", "pw", "$2b$32$abcdefghijklmnopqrstuu", nullptr},
        {"refused, bcrypt one digit", "pw", "$2b$4$abcdefghijklmnopqrstuu", nullptr},
        {"refused, bcrypt salt short", "pw", "$2b$04$abcdefghijklmnopqrstu", nullptr},
        {"refused, bcrypt salt character", "pw", "$2b$04$abcdefghijklmnopqrst!u", nullptr},
        {"refused, rounds below 1000", "pw", "$5$rounds=999$s", nullptr},
        {"refused, rounds with a leading zero", "pw", "$5$rounds=0100$s", nullptr},
        {"refused, rounds above the most", "pw", "$6$rounds=1000000000$s", nullptr},
        {"refused, rounds without digits", "pw", "$5$rounds=$s", nullptr},
        {"refused, rounds without its dollar", "pw", "$5$rounds=1000", nullptr},
        {"refused, salt with a colon", "pw", "$5$sa:t$", nullptr},
        {"refused, salt with a blank", "pw", "$6$sa t$", nullptr},
        {"refused, salt with a high byte", "pw", "$5$sa\x80t$", nullptr},
        {"not read, MD5 crypt", "pw", "$1$abc$", nullptr},
        {"not read, yescrypt", "pw", "$y$j9T$salt$", nullptr},
        {"not read, salted SHA-1", "pw", "{SSHA}abcd", nullptr},
        {"not read, apr1 without its dollar", "pw", "$apr1", nullptr},
        {"not read, scrypt", "pw", "$7$", nullptr},
        {"not read, bcrypt of the old sign-extending reading", "pw", "$2x$04$abcdefghijklmnopqrstuu", nullptr},
};
// clang-format on

}  // namespace

TEST(PasswordForms, KnownAnswersOfLibxcryptAndAprUtil)
{
    for (const KnownAnswer &row : known_answers) {
        SCOPED_TRACE(row.tag);
        const char *password = row.password.c_str();
        // Starts with text so that the refusal branch can tell a result that was emptied from one
        // that was left alone.
        char made[password_form_size] = "unset";
        if (row.hash == nullptr) {
            // Covers two kinds of refusal: "$1$abc$" matches no tag and ends in form_none, while
            // "$2b$03$" has a known tag and is turned down by the bcrypt routine.
            // password_form_reads is not asserted here because it answers 0 for the first and 1
            // for the second.
            EXPECT_EQ(password_form_hash(password, row.setting, made, sizeof made), -1);
            EXPECT_STREQ(made, "");
            // The refused setting stands in for a stored hash; a failed hashing must count as no
            // match.
            EXPECT_EQ(password_form_check(password, row.setting), 0);
            continue;
        }
        // A failure here ends the whole test, later rows included, as the checks below need a
        // computed hash.
        ASSERT_EQ(password_form_hash(password, row.setting, made, sizeof made), 0);
        EXPECT_STREQ(made, row.hash);
        // Recognition looks at the tag alone, so this holds for the full hash just as for its
        // setting.
        EXPECT_EQ(password_form_reads(row.hash), 1);
        // The stored hash serves as its own setting.
        EXPECT_EQ(password_form_check(password, row.hash), 1);
        // Another first byte: bcrypt reads only 72 bytes.
        EXPECT_EQ(password_form_check(("!" + row.password).c_str(), row.hash), 0);
        std::string changed = row.hash;
        // The replacement must differ from the old last character, hence 'B' when that is already
        // 'A'. A hash ending in "Bwk=" becomes one ending in "BwkA".
        changed.back() = changed.back() == 'A' ? 'B' : 'A';
        // The setting part is untouched, so hashing still succeeds and it is the text comparison
        // that has to fail.
        EXPECT_EQ(password_form_check(password, changed.c_str()), 0);
        // A hash cut anywhere after its setting never matches.
        changed = std::string(row.hash, strlen(row.hash) - 1);
        // One character short, a bcrypt hash has 59 of its 60 characters. The setting is still
        // complete, so the full hash is made again and differs from the cut one at its end.
        EXPECT_EQ(password_form_check(password, changed.c_str()), 0);
    }
}

// Tries each hash with a size one byte too small and then with the exact size, the terminator
// being the byte that decides. For "{SHA}" the text has 33 characters, so 33 must fail and 34 must
// succeed.
TEST(PasswordForms, ResultThatDoesNotFitIsEmpty)
{
    for (const KnownAnswer &row : known_answers) {
        // Refused rows return -1 at any size, so they would show nothing about fit, and strlen
        // needs a real string.
        if (row.hash == nullptr)
            continue;
        SCOPED_TRACE(row.tag);
        size_t length = strlen(row.hash);
        // Filled with 'x' so that an empty result can only come from the call. The string's own
        // length includes the byte for the terminator.
        std::string made(length + 1, 'x');
        // The buffer really has one byte more than the size given, so only the stated size can
        // cause the refusal.
        EXPECT_EQ(password_form_hash(row.password.c_str(), row.setting, &made[0], length), -1);
        EXPECT_EQ(made[0], '\0');
        // The same buffer is used again, which also shows that a refused call does not spoil the
        // next one.
        EXPECT_EQ(password_form_hash(row.password.c_str(), row.setting, &made[0], length + 1), 0);
        // Compared as C strings, because made counts the written terminator as one of its own
        // characters and would be one longer than row.hash.
        EXPECT_STREQ(made.c_str(), row.hash);
    }
}

// Tests of the (form, cost) of stored hashes and of the survey that picks
// the hash an unknown name is checked against. Real hashes come from
// libxcrypt, so the fields read are the ones the system's crypt writes.
#include <gtest/gtest.h>

#include <crypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/passfold/hash_form.h"
#include "plugins/passfold/hash_survey.h"

namespace {

// A hash of password made by libxcrypt with a setting from crypt_gensalt
// for prefix and count.
std::string system_hash(const char *prefix, unsigned long count)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With null random bytes and length 0, libxcrypt draws the salt from the system, so two calls
    // with the same prefix and count give different hashes. A count of 0 asks for the scheme's
    // default cost.
    EXPECT_NE(crypt_gensalt_rn(prefix, count, nullptr, 0, setting, sizeof setting), nullptr) << prefix;
    // crypt_r returns a pointer into data, so the text must be copied before the next call clears
    // it; returning a std::string does that.
    static crypt_data data;
    memset(&data, 0, sizeof data);
    const char *hash = crypt_r("secret", setting, &data);
    // libxcrypt reports a failure either as null or as a text starting with "*", so both are
    // checked. The helper carries on after a failed expectation, hence the empty string for null
    // below.
    EXPECT_TRUE(hash != nullptr && hash[0] != '*') << setting;
    return hash != nullptr ? hash : "";
}

// Joins scheme and cost with "|" so that one comparison covers both fields and shows an empty one:
// "$2b$|05" for bcrypt at cost 5, "$1$|" for a form without a cost.
std::string form_text(const std::string &hash)
{
    HashForm form;
    hash_form_of(hash.data(), hash.size(), &form);
    return std::string(form.scheme) + "|" + form.cost;
}

}  // namespace

TEST(HashForm, Table)
{
    // Kept in a variable because its row cuts the expected cost out of the same hash: the three
    // characters after "$y$".
    const std::string yescrypt_7 = system_hash("$y$", 7);
    // The cut rows follow from the field sizes, less one for the terminator. A cost keeps 31
    // characters, "rounds=" and 24 nines; a scheme keeps 15, the "$" and 14 letters. The scrypt
    // and BSDi rows may make a second hash for the expected text, since the characters they cut
    // out hold the cost, not the random salt.
    struct Case {
        std::string tag, hash, expected;
    } cases[] = {
        {"traditional", system_hash("", 0), "|"},
        {"13 characters are traditional whatever they hold", "$1$abc$defghi", "|"},
        {"bcrypt cost 5", system_hash("$2b$", 5), "$2b$|05"},
        {"bcrypt cost 12", system_hash("$2b$", 12), "$2b$|12"},
        {"bcrypt of htpasswd", "$2y$10$" + std::string(53, 'a'), "$2y$|10"},
        {"bcrypt without its cost", "$2y$" + std::string(20, 'a'), "$2y$|?"},
        {"sha512crypt, default rounds", system_hash("$6$", 0), "$6$|rounds=5000"},
        {"sha512crypt, 5000 rounds stated", "$6$rounds=5000$salt$" + std::string(86, 'h'), "$6$|rounds=5000"},
        {"sha512crypt, 50000 rounds", system_hash("$6$", 50000), "$6$|rounds=50000"},
        {"sha256crypt, 200000 rounds", system_hash("$5$", 200000), "$5$|rounds=200000"},
        {"rounds as stated, out of range", "$6$rounds=10$salt$hash", "$6$|rounds=10"},
        {"rounds as stated, leading zero", "$6$rounds=05000$salt$hash", "$6$|rounds=05000"},
        {"a long count is cut", "$6$rounds=" + std::string(40, '9') + "$s$h", "$6$|rounds=" + std::string(24, '9')},
        {"rounds without digits", "$6$rounds=$salt$hash", "$6$|?"},
        {"rounds without their end", "$6$rounds=7000", "$6$|?"},
        {"yescrypt, default parameters", system_hash("$y$", 0), "$y$|j9T"},
        {"yescrypt, cost 7", yescrypt_7, "$y$|" + yescrypt_7.substr(3, 3)},
        {"gost-yescrypt", system_hash("$gy$", 0), "$gy$|j9T"},
        {"yescrypt without a salt", "$y$j9T", "$y$|?"},
        {"scrypt", system_hash("$7$", 0), "$7$|" + system_hash("$7$", 0).substr(3, 11)},
        {"sha1crypt", "$sha1$40000$salt$" + std::string(28, 'h'), "$sha1$|40000"},
        {"md5crypt has no cost", system_hash("$1$", 0), "$1$|"},
        {"apr1 has no cost", "$apr1$abcdefgh$" + std::string(22, 'h'), "$apr1$|"},
        {"SHA-1 of htpasswd", "{SHA}" + std::string(28, 'h'), "{SHA}|"},
        {"BSDi extended DES", system_hash("_", 725), "_|" + system_hash("_", 725).substr(1, 4)},
        {"long tag is cut", "$abcdefghijklmnopqrstuvwxyz$x$y", "$abcdefghijklmn|"},
        {"a lone dollar", "$", "$|?"},
        {"no known shape", "plain-text", "?|"},
        {"empty", "", "?|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag + ": " + c.hash);
        EXPECT_EQ(form_text(c.hash), c.expected);
    }
}

TEST(HashSurvey, TheDummyIsTheFirstHashOfTheCommonestFormAndCost)
{
    // Hashes of one form and cost but with salts of their own, so the text of the dummy tells
    // which of them was listed first.
    const std::string des1 = system_hash("", 0), des2 = system_hash("", 0), des3 = system_hash("", 0);
    const std::string bcrypt5 = system_hash("$2b$", 5), bcrypt5b = system_hash("$2b$", 5);
    const std::string bcrypt12 = system_hash("$2b$", 12);
    const std::string sha_default = system_hash("$6$", 0), sha_default2 = system_hash("$6$", 0);
    const std::string sha_200000 = system_hash("$6$", 200000);
    // Count 7 gives a parameter field other than the default's, so this hash forms a pair apart
    // from the two above.
    const std::string yes_j9t = system_hash("$y$", 0), yes_j9t2 = system_hash("$y$", 0),
                      yes_jdt = system_hash("$y$", 7);
    struct Case {
        const char *tag;
        std::vector<std::string> hashes;
        // Empty when no dummy is expected, as for the list without users.
        std::string dummy;
        unsigned others;  // users of another (form, cost) than the dummy's
    } cases[] = {
        {"no user", {}, "", 0},
        {"one form", {des1, des2}, des1, 0},
        {"DES file with a bcrypt and a sha512crypt user", {des1, bcrypt5, des2, sha_200000, des3}, des1, 2},
        {"bcrypt costs count apart", {bcrypt12, bcrypt5, bcrypt5b}, bcrypt5, 1},
        {"sha512crypt with one user of more rounds", {sha_200000, sha_default, sha_default2}, sha_default, 1},
        {"yescrypt with one jDT user", {yes_jdt, yes_j9t, yes_j9t2}, yes_j9t, 1},
        {"a tie goes to the first listed", {bcrypt12, bcrypt5}, bcrypt12, 1},
        // A hash nothing reads is refused at once: a dummy of that kind would
        // make unknown names quick to refuse.
        {"a form that can match wins over more that cannot", {"junk1", "junk2", des1}, des1, 2},
        {"none can match", {"junk1", "junk2"}, "junk1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // Zeroed for each row, because every hash_survey_add adds to the counts already there.
        HashSurvey survey = {};
        for (const std::string &hash : c.hashes)
            hash_survey_add(hash.c_str(), hash.size(), &survey);
        const HashSurveyForm *commonest = hash_survey_commonest(&survey);
        // Every hash counts as a user, including those of no known form.
        EXPECT_EQ(survey.users, c.hashes.size());
        if (c.dummy.empty()) {
            EXPECT_EQ(commonest, nullptr);
            continue;
        }
        // The lines below dereference the pointer, so a null must end the test here.
        ASSERT_NE(commonest, nullptr);
        EXPECT_EQ(std::string(commonest->first), c.dummy);
        // For the row with three DES hashes, one bcrypt and one sha512crypt, 5 users less 3 leaves
        // 2.
        EXPECT_EQ(survey.users - commonest->users, c.others);
    }
}

// More pairs than the survey lists: the users of the ones past its room
// still count among the users, so they count as "others" too.
TEST(HashSurvey, PairsPastTheListAreCountedAsUsers)
{
    std::vector<std::string> hashes;
    // Each stated count is a cost of its own, so this makes four more distinct pairs than the
    // survey has room for.
    for (int rounds = 1000; rounds < 1000 + hash_survey_forms + 4; rounds++)
        hashes.push_back("$6$rounds=" + std::to_string(rounds) + "$salt$hash");
    // Repeats the first pair with another salt after the list is full: a listed pair must still
    // gain users then, and this one becomes the only pair with two.
    hashes.push_back("$6$rounds=1000$other$hash");
    HashSurvey survey = {};
    for (const std::string &hash : hashes)
        hash_survey_add(hash.c_str(), hash.size(), &survey);
    // The list stops at its room while users goes on to the room plus 5: the four pairs too many
    // and the repeated one.
    EXPECT_EQ(survey.known, hash_survey_forms);
    EXPECT_EQ(survey.users, hashes.size());
    const HashSurveyForm *commonest = hash_survey_commonest(&survey);
    ASSERT_NE(commonest, nullptr);
    // The pair keeps the hash that opened it, not the later one with the salt "other".
    EXPECT_EQ(std::string(commonest->first), hashes[0]);
    EXPECT_EQ(commonest->users, 2u);
}

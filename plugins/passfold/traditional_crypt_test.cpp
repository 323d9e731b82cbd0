// Tests of the traditional crypt: DES known answers, agreement with the
// system's crypt (libxcrypt) on random inputs, and the rules for inputs that
// the system's crypt refuses, checked against it through equivalent inputs.
#include <gtest/gtest.h>

#include <crypt.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "plugins/passfold/traditional_crypt.h"

namespace {

const char crypt_alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The system's crypt; empty on refusal.
std::string system_crypt(const std::string &password, const std::string &salt)
{
    // Zero at the first call; crypt_r needs no clearing between calls.
    static crypt_data data;
    const char *result = crypt_r(password.c_str(), salt.c_str(), &data);
    if (result == nullptr || result[0] == '*')
        return "";
    return result;
}

// The salt rule written out once more, from the alphabet's order: a byte,
// read as signed, counts from the start of the small letters above "Z", from
// the capitals above "9" and from "." below, and only its low six bits count.
int salt_alphabet_value(char character)
{
    int c = static_cast<signed char>(character);
    int value = c > 'Z' ? c - 'a' + 38 : c > '9' ? c - 'A' + 12 : c - '.';
    return value & 63;
}

} // namespace

TEST(Des, KnownAnswers)
{
    struct Case {
        const char *tag;
        uint64_t key, plain, cipher;
    } cases[] = {
        {"FIPS 81 example", 0x0123456789ABCDEFull, 0x4E6F772069732074ull, 0x3FA40E8A984D4815ull},
        {"classic worked example", 0x133457799BBCDFF1ull, 0x0123456789ABCDEFull, 0x85E813540F0AB405ull},
        {"all-zero key and block", 0, 0, 0x8CA64DE9C1B123A7ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        des_set_key(c.key);
        EXPECT_EQ(des_encrypt(c.plain), c.cipher);
    }
}

// Password bytes of every value but 0, and salts of every byte but 0: the
// system's crypt takes the salt of the same value from the alphabet, as our
// salt rule maps each byte to six bits, and must give the same 11 hash
// characters.
TEST(TraditionalCrypt, AgreesWithSystemCryptOnRandomInputs)
{
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> length(0, 12), character(1, 255), salt_byte(1, 255), salt_index(0, 63);
    for (int n = 0; n < 20000; n++) {
        std::string password;
        for (int i = length(random); i > 0; i--)
            password += static_cast<char>(character(random));
        std::string salt, reference_salt;
        if (n % 2 == 0) {
            salt = {crypt_alphabet[salt_index(random)], crypt_alphabet[salt_index(random)]};
            reference_salt = salt;
        } else {
            salt = {static_cast<char>(salt_byte(random)), static_cast<char>(salt_byte(random))};
            for (char c : salt)
                reference_salt += crypt_alphabet[salt_alphabet_value(c)];
        }
        std::string expected = system_crypt(password, reference_salt);
        ASSERT_EQ(expected.size(), 13u) << "system crypt refused case " << n;
        expected.replace(0, 2, salt);
        std::string ours = traditional_crypt(password.c_str(), salt.c_str());
        if (ours != expected)
            FAIL() << "case " << n << ": salt bytes " << testing::PrintToString(salt) << ", password bytes "
                   << testing::PrintToString(password) << ": ours " << ours << ", system " << expected;
    }
}

// Each row: our input, the input to the system's crypt that must give the
// same 11 hash characters, and the two salt characters our result starts with.
TEST(TraditionalCrypt, RulesForInputsTheSystemRefuses)
{
    struct Case {
        const char *tag;
        const char *password, *salt;
        const char *reference_password, *reference_salt;
        const char *prefix;
    } cases[] = {
        {"only eight characters count", "abcdefghijk", "zz", "abcdefgh", "zz", "zz"},
        {"high bit ignored", "\xf0\xe1\xf3\xf3\xf7\xef\xf2\xe4", "ab", "password", "ab", "ab"},
        {"high bit ignored, mixed", "p\xe1ss", "Q9", "pass", "Q9", "Q9"},
        {"one-character salt counts its terminator as G", "secret", "q", "secret", "qG", "qq"},
        {"byte E9 counts as 59 (v), not 46", "secret", "\xe9.", "secret", "v.", "\xe9."},
        {"[ has the value of U", "secret", "[a", "secret", "Ua", "[a"},
        {"{ wraps round to the value of .", "secret", "a{", "secret", "a.", "a{"},
        {"! has the value of n", "x", "!!", "x", "nn", "!!"},
        {"blank and line feed", "x", " \n", "x", "mQ", " \n"},
        {"empty salt taken as ..", "secret", "", "secret", "..", ".."},
        {"whole stored hash as salt", "secret", "abNANd1rDfiNc", "secret", "ab", "ab"},
        {"empty password", "", "ab", "", "ab", "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string reference = system_crypt(c.reference_password, c.reference_salt);
        ASSERT_EQ(reference.size(), 13u);
        std::string ours = traditional_crypt(c.password, c.salt);
        ASSERT_EQ(ours.size(), 13u);
        EXPECT_EQ(ours.substr(0, 2), c.prefix);
        EXPECT_EQ(ours.substr(2), reference.substr(2));
    }
}

// The round keys give back the first eight password characters, so a call
// leaves none behind: encrypting after it is encrypting under the all-zero
// key (whose round keys are all zero). The salt ".." leaves E unaltered.
TEST(TraditionalCrypt, LeavesNoRoundKeysOfThePasswordBehind)
{
    traditional_crypt("secret", "..");
    EXPECT_EQ(des_encrypt(0), 0x8CA64DE9C1B123A7ull);
}

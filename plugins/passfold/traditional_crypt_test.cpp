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

void bits_of(uint64_t value, unsigned char *bits)
{
    for (int i = 0; i < 64; i++)
        bits[i] = (value >> (63 - i)) & 1;
}

uint64_t value_of(const unsigned char *bits)
{
    uint64_t value = 0;
    for (int i = 0; i < 64; i++)
        value = (value << 1) | bits[i];
    return value;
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
        unsigned char key[64], block[64];
        bits_of(c.key, key);
        bits_of(c.plain, block);
        des_set_key(key);
        des_encrypt(block);
        EXPECT_EQ(value_of(block), c.cipher);
    }
}

TEST(TraditionalCrypt, AgreesWithSystemCryptOnRandomInputs)
{
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> length(0, 12), character(1, 127), salt_index(0, 63);
    for (int n = 0; n < 10000; n++) {
        std::string password;
        for (int i = length(random); i > 0; i--)
            password += static_cast<char>(character(random));
        std::string salt{crypt_alphabet[salt_index(random)], crypt_alphabet[salt_index(random)]};
        std::string expected = system_crypt(password, salt);
        ASSERT_EQ(expected.size(), 13u) << "system crypt refused case " << n;
        std::string ours = traditional_crypt(password.c_str(), salt.c_str());
        if (ours != expected)
            FAIL() << "case " << n << ": salt " << salt << ", password bytes " << testing::PrintToString(password)
                   << ": ours " << ours << ", system " << expected;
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
    unsigned char block[64];
    bits_of(0, block);
    des_encrypt(block);
    EXPECT_EQ(value_of(block), 0x8CA64DE9C1B123A7ull);
}

// Our forms against the libraries passfold's Linux build checks them with:
// thousands of random passwords, salts and costs from a fixed seed, each
// hash compared with APR-util's ($apr1$, {SHA}) or libxcrypt's (bcrypt,
// sha-crypt), including salts with bytes the system's crypt refuses.
#include <gtest/gtest.h>

#include <apr_md5.h>
#include <apr_sha1.h>
#include <crypt.h>

#include <cstring>
#include <random>
#include <string>

#include "plugins/passfold/password_forms.h"

namespace {

const char crypt_alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct Random {
    std::mt19937 engine{20261226};
    int below(int n)
    {
        return std::uniform_int_distribution<int>(0, n - 1)(engine);
    }
    // A password of up to longest bytes, none of them 0.
    std::string password(int longest)
    {
        std::string text(below(longest + 1), ' ');
        for (char &c : text)
            c = static_cast<char>(below(10) == 0 ? 1 + below(255) : 32 + below(95));
        return text;
    }
    // count characters of the crypt alphabet, or now and then of any byte.
    std::string salt(int count, bool any_byte)
    {
        std::string text(count, '.');
        for (char &c : text)
            c = any_byte && below(8) == 0 ? static_cast<char>(1 + below(255)) : crypt_alphabet[below(64)];
        return text;
    }
};

// libxcrypt's hash, or "" when it refuses the setting.
std::string system_crypt(const std::string &password, const std::string &setting)
{
    static struct crypt_data data;
    const char *hash = crypt_r(password.c_str(), setting.c_str(), &data);
    return hash == nullptr || hash[0] == '*' ? "" : hash;
}

// Ours, or "" when we refuse it.
std::string our_hash(const std::string &password, const std::string &setting)
{
    char made[password_form_size];
    return password_form_hash(password.c_str(), setting.c_str(), made, sizeof made) == 0 ? made : "";
}

// Compares the two on one setting, and that ours accepts theirs.
void compare(const std::string &password, const std::string &setting, const std::string &theirs)
{
    SCOPED_TRACE(setting);
    ASSERT_EQ(our_hash(password, setting), theirs);
    if (!theirs.empty()) {
        ASSERT_EQ(password_form_check(password.c_str(), theirs.c_str()), 1);
    }
}

}  // namespace

TEST(PasswordFormsCrossCheck, Apr1AndSha1AgainstAprUtil)
{
    Random random;
    for (int n = 0; n < 1500; n++) {
        std::string password = random.password(120);
        // Salts of every length up to past the eight that count, ended by
        // "$" or by the setting's end.
        std::string setting = "$apr1$" + random.salt(random.below(11), false) + (random.below(2) ? "$" : "");
        char theirs[120];
        ASSERT_EQ(apr_md5_encode(password.c_str(), setting.c_str(), theirs, sizeof theirs), APR_SUCCESS);
        compare(password, setting, theirs);
        ASSERT_EQ(apr_password_validate(password.c_str(), theirs), APR_SUCCESS);

        char digest[64] = "{SHA}";
        apr_sha1_base64(password.c_str(), static_cast<int>(password.size()), digest);
        compare(password, "{SHA}", digest);
    }
}

TEST(PasswordFormsCrossCheck, BcryptAgainstLibxcrypt)
{
    Random random;
    const char *const tags[] = {"$2a$", "$2b$", "$2y$"};
    for (int n = 0; n < 400; n++) {
        // Past the 72 bytes that count; costs 4 and now and then 5.
        std::string password = random.password(90);
        std::string setting =
            std::string(tags[random.below(3)]) + (random.below(16) ? "04$" : "05$") + random.salt(22, false);
        compare(password, setting, system_crypt(password, setting));
    }
    // Passwords of bytes with the high bit set, which "$2a$" marks when the
    // old sign-extending reading would give the same key.
    for (int n = 0; n < 200; n++) {
        std::string password(1 + random.below(80), '\xff');
        for (char &c : password)
            c = static_cast<char>(random.below(3) ? 0x80 + random.below(128) : 0xff);
        std::string setting = std::string(tags[random.below(2)]) + "04$" + random.salt(22, false);
        compare(password, setting, system_crypt(password, setting));
    }
}

TEST(PasswordFormsCrossCheck, ShaCryptAgainstLibxcrypt)
{
    Random random;
    for (int n = 0; n < 1200; n++) {
        std::string password = random.password(n % 10 == 0 ? 300 : 40);
        std::string setting = random.below(2) ? "$5$" : "$6$";
        // The default 5000 rounds now and then, otherwise a stated count.
        if (random.below(30) != 0)
            setting += "rounds=" + std::to_string(1000 + random.below(100)) + "$";
        setting += random.salt(random.below(20), true);
        if (random.below(2))
            setting += "$";
        compare(password, setting, system_crypt(password, setting));
    }
}

// The forms passfold computes itself against the libraries its Linux build
// checks them with, on any setting and password: APR-util for "$apr1$" and
// "{SHA}", libxcrypt for bcrypt and sha-crypt. Both refuse a setting, or
// both give the same hash, which ours then accepts. The first byte picks
// the form, the bytes up to the first zero byte are the setting after its
// tag, the rest is the password. Costs are kept low: bcrypt's is 04, and a
// stated sha-crypt count above 3000 is not tried.
#include <apr_md5.h>
#include <apr_sha1.h>
#include <crypt.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "plugins/passfold/password_forms.h"

namespace {

// libxcrypt's hash, or "" when it refuses the setting.
std::string system_crypt(const std::string &password, const std::string &setting)
{
    static struct crypt_data data;
    const char *hash = crypt_r(password.c_str(), setting.c_str(), &data);
    return hash == nullptr || hash[0] == '*' ? "" : hash;
}

// Whether a sha-crypt setting states more rounds than a run should take.
bool too_many_rounds(const std::string &rest)
{
    if (rest.compare(0, 7, "rounds=") != 0)
        return false;
    size_t digits = 7;
    while (digits < rest.size() && digits < 17 && rest[digits] >= '0' && rest[digits] <= '9')
        digits++;
    return digits > 7 && strtoull(rest.substr(7, digits - 7).c_str(), nullptr, 10) > 3000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256)
        return 0;
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t zero = input.find('\0');
    std::string rest = input.substr(0, zero);
    std::string password = zero == std::string::npos ? "" : input.substr(zero + 1);
    password = password.c_str();

    std::string setting, theirs;
    switch (data[0] % 5) {
    case 0: {
        setting = "$apr1$" + rest;
        char made[120];
        FUZZ_CHECK(apr_md5_encode(password.c_str(), setting.c_str(), made, sizeof made) == APR_SUCCESS);
        theirs = made;
        break;
    }
    case 1: {
        setting = "{SHA}" + rest;
        char made[64] = "";
        apr_sha1_base64(password.c_str(), static_cast<int>(password.size()), made);
        theirs = made;
        break;
    }
    case 2: {
        const char *tags[] = {"$2a$04$", "$2b$04$", "$2y$04$"};
        setting = tags[data[0] / 5 % 3] + rest;
        theirs = system_crypt(password, setting);
        break;
    }
    default:
        if (too_many_rounds(rest))
            return 0;
        setting = (data[0] % 5 == 3 ? "$5$" : "$6$") + rest;
        theirs = system_crypt(password, setting);
        break;
    }

    char ours[password_form_size];
    int status = password_form_hash(password.c_str(), setting.c_str(), ours, sizeof ours);
    FUZZ_CHECK(status == 0 || ours[0] == '\0');
    FUZZ_CHECK(std::string(status == 0 ? ours : "") == theirs);
    if (!theirs.empty())
        FUZZ_CHECK(password_form_check(password.c_str(), theirs.c_str()) == 1);
    return 0;
}

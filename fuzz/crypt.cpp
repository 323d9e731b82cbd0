// traditional_crypt on any bytes: always 13 characters, the salt characters
// first as given (a one-character salt twice, the empty salt as ".."), then
// 11 characters of the crypt alphabet that libxcrypt agrees with. libxcrypt
// takes only salts of the crypt alphabet, so it is given the alphabet's
// characters that carry the same salt bits as ours.
#include <crypt.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/crypt_salt.h"
#include "fuzz/fuzz_check.h"
#include "plugins/passfold/traditional_crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 64)
        return 0;
    char salt[3] = {static_cast<char>(data[0]), static_cast<char>(data[1]), '\0'};
    if (salt[0] == '\0')
        salt[1] = '\0';
    std::string password(reinterpret_cast<const char *>(data + 2), size - 2);
    password = password.c_str();

    std::string ours = traditional_crypt(password.c_str(), salt);
    FUZZ_CHECK(ours.size() == 13);
    char first = salt[0] ? salt[0] : '.';
    char second = salt[0] == '\0' ? '.' : salt[1] ? salt[1] : salt[0];
    FUZZ_CHECK(ours[0] == first && ours[1] == second);
    for (size_t i = 2; i < 13; i++)
        FUZZ_CHECK(strchr(crypt_alphabet, ours[i]) != nullptr && ours[i] != '\0');

    // The salt bits: the empty salt is "..", a second terminator counts as
    // the byte 0 does.
    char mapped[3] = {crypt_salt_character(salt[0] ? salt[0] : '.'), salt[0] ? crypt_salt_character(salt[1]) : '.',
                      '\0'};
    struct crypt_data scratch = {};
    const char *theirs = crypt_r(password.c_str(), mapped, &scratch);
    FUZZ_CHECK(theirs != nullptr && strlen(theirs) == 13);
    FUZZ_CHECK(ours.substr(2) == std::string(theirs + 2));
    return 0;
}

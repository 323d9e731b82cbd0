// The crypt forms' Base64.
#include "plugins/passfold/crypt_base64.h"

#include <cstring>

namespace {

// Packs bytes into crypt Base64 characters and screens setting strings; the two functions share no
// state.
const char crypt_alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

char *crypt_base64_group(char *text, unsigned b2, unsigned b1, unsigned b0, int count)
{
    unsigned value = ((b2 & 255) << 16) | ((b1 & 255) << 8) | (b0 & 255);
    // A value of 65 with count 2 writes index 1 twice, so "//".
    for (int i = 0; i < count; i++) {
        *text++ = crypt_alphabet[value & 63];
        value >>= 6;
    }
    return text;
}

int crypt_setting_bytes(const char *text)
{
    for (; *text != '\0'; text++) {
        unsigned char c = static_cast<unsigned char>(*text);
        // Being unsigned, c puts bytes from 0x80 up in the 0x7f test.
        if (c <= ' ' || c >= 0x7f || strchr("!*:;\\", c) != nullptr)
            return 0;
    }
    return 1;
}

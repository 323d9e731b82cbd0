// Base64 and the sealing of tokens:
//   - the URL-safe decoding is canonical: a text it accepts is exactly the
//     encoding of the bytes it gives, and every byte string comes back;
//   - the standard encoding is RFC 4648's;
//   - a sealed text opens to itself; the same token with any character
//     changed, one removed or one added, and any text the fuzzer makes up,
//     never opens.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/statwell_support.h"
#include "common/base64.h"
#include "statwell/request/token_seal.h"

namespace {

const char standard_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char url_safe_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// RFC 4648 Base64 of bytes, padded or not, written the plain way.
std::string reference_base64(const std::string &bytes, const char *alphabet, bool pad)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        unsigned long group = 0;
        for (size_t k = 0; k < 3; k++)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; k++) {
            if (k <= n)
                out.push_back(alphabet[(group >> (18 - 6 * k)) & 63]);
            else if (pad)
                out.push_back('=');
        }
    }
    return out;
}

void check_url_safe(const std::string &bytes, const std::string &text)
{
    unsigned char decoded[4096];
    size_t count = 0;
    if (base64url_decode(text.c_str(), decoded, sizeof decoded, &count)) {
        std::string back(reinterpret_cast<char *>(decoded), count);
        FUZZ_CHECK(reference_base64(back, url_safe_alphabet, false) == text);
        // One byte short of room: refused, and nothing written past it.
        if (count > 0) {
            unsigned char *exact = static_cast<unsigned char *>(malloc(count - 1 > 0 ? count - 1 : 1));
            size_t short_count = 1;
            FUZZ_CHECK(!base64url_decode(text.c_str(), exact, count - 1, &short_count));
            FUZZ_CHECK(short_count == 0);
            free(exact);
        }
    } else {
        FUZZ_CHECK(count == 0);
    }
    char encoded[8192];
    FUZZ_CHECK(
        base64url_encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), encoded, sizeof encoded));
    std::string expected = reference_base64(bytes, url_safe_alphabet, false);
    FUZZ_CHECK(encoded == expected);
    // Room for all but the terminator: refused, and nothing written past it.
    char *tight = static_cast<char *>(malloc(expected.size() > 0 ? expected.size() : 1));
    FUZZ_CHECK(
        !base64url_encode(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), tight, expected.size()));
    FUZZ_CHECK(expected.empty() || tight[0] == '\0');
    free(tight);
    FUZZ_CHECK(base64url_decode(encoded, decoded, sizeof decoded, &count));
    FUZZ_CHECK(std::string(reinterpret_cast<char *>(decoded), count) == bytes);
}

void check_standard(const std::string &text)
{
    std::string plain = text.c_str();
    std::string encoded = to_base64(plain.c_str());
    FUZZ_CHECK(encoded == reference_base64(plain.substr(0, 6141), standard_alphabet, true));
}

bool opens(const std::string &token, std::string *text)
{
    char opened[2048];
    int result = open_token(token.c_str(), opened, sizeof opened);
    if (!result)
        FUZZ_CHECK(opened[0] == '\0');
    *text = opened;
    return result;
}

void check_seal(const std::string &input)
{
    std::string ignored;
    FUZZ_CHECK(!opens(input.c_str(), &ignored));

    std::string text = input.c_str();
    if (text.size() > 1023)
        text.resize(1023);
    char sealed[2048];
    FUZZ_CHECK(seal_token(text.c_str(), sealed, sizeof sealed) == 0);
    std::string token = sealed;
    std::string opened;
    FUZZ_CHECK(opens(token, &opened) && opened == text);

    // One character changed, at a place and to a value the input picks.
    unsigned pick = 0;
    for (unsigned char c : input)
        pick = pick * 31 + c;
    std::string changed = token;
    size_t at = pick % changed.size();
    char other = url_safe_alphabet[(strchr(url_safe_alphabet, changed[at]) - url_safe_alphabet + 1 + pick % 63) % 64];
    changed[at] = other;
    FUZZ_CHECK(!opens(changed, &ignored));
    FUZZ_CHECK(!opens(token.substr(0, token.size() - 1), &ignored));
    FUZZ_CHECK(!opens(token + url_safe_alphabet[pick % 64], &ignored));
    FUZZ_CHECK(!opens(token.substr(1), &ignored));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    use_fuzz_key();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 3000)
        return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    check_url_safe(input, input.c_str());
    check_standard(input);
    check_seal(input);
    return 0;
}

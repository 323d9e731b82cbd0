// The token cipher against a vector made by an independent AES-GCM (Python's
// cryptography package): every back end must give these bytes, so a token
// sealed by the Linux build opens in the Windows build and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/base64.h"
#include "statwell/tests/test_support.h"
#include "statwell/token_cipher.h"
#include "statwell/token_seal.h"

namespace {

// The key is the one use_test_key writes: byte i is i * 7 + 1.
struct Vector {
    unsigned char key[cipher_key_size];
    unsigned char nonce[cipher_nonce_size];
    const char *text;
    const char *sealed_hex;
    const char *tag_hex;
    const char *token;
};

Vector shared_vector()
{
    Vector v;
    for (int i = 0; i < cipher_key_size; i++)
        v.key[i] = static_cast<unsigned char>(i * 7 + 1);
    for (int i = 0; i < cipher_nonce_size; i++)
        v.nonce[i] = static_cast<unsigned char>(i);
    v.text = "proxy.example|1798000000|manager|pa$$ word";
    v.sealed_hex = "ceafc20bd076b19633f8e86d4b2883c4d3a1185690f95223da5565f2adba1d409d517465d64388903dbb";
    v.tag_hex = "79b6ab91fbc0846a208e0ccb098ed577";
    v.token = "AAECAwQFBgcICQoLzq_CC9B2sZYz-OhtSyiDxNOhGFaQ-VIj2lVl8q26HUCdUXRl1kOIkD27ebarkfvAhGogjgzLCY7Vdw";
    return v;
}

std::string hex_of(const unsigned char *bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; i++) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

}  // namespace

TEST(TokenCipher, SealsTheSharedVector)
{
    Vector v = shared_vector();
    size_t length = strlen(v.text);
    unsigned char sealed[64];
    unsigned char tag[cipher_tag_size];
    ASSERT_EQ(cipher_seal(v.key, v.nonce, reinterpret_cast<const unsigned char *>(v.text), length, sealed, tag), 1);
    EXPECT_EQ(hex_of(sealed, length), v.sealed_hex);
    EXPECT_EQ(hex_of(tag, sizeof tag), v.tag_hex);

    unsigned char whole[cipher_nonce_size + 64 + cipher_tag_size];
    memcpy(whole, v.nonce, cipher_nonce_size);
    memcpy(whole + cipher_nonce_size, sealed, length);
    memcpy(whole + cipher_nonce_size + length, tag, cipher_tag_size);
    char token[256];
    ASSERT_EQ(base64url_encode(whole, cipher_nonce_size + length + cipher_tag_size, token, sizeof token), 1);
    EXPECT_STREQ(token, v.token);
}

TEST(TokenCipher, OpensTheSharedVectorAndRefusesAnyChangedBit)
{
    Vector v = shared_vector();
    unsigned char whole[256];
    size_t count = 0;
    ASSERT_EQ(base64url_decode(v.token, whole, sizeof whole, &count), 1);
    size_t length = count - cipher_nonce_size - cipher_tag_size;
    ASSERT_EQ(length, strlen(v.text));
    unsigned char plain[256];
    ASSERT_EQ(cipher_open(v.key, whole, whole + cipher_nonce_size, length, whole + cipher_nonce_size + length, plain),
              1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(plain), length), v.text);

    // One bit of the nonce, of the sealed text and of the tag.
    for (size_t at : {size_t{0}, size_t{cipher_nonce_size + 5}, count - 1}) {
        SCOPED_TRACE(at);
        whole[at] ^= 0x10;
        EXPECT_EQ(
            cipher_open(v.key, whole, whole + cipher_nonce_size, length, whole + cipher_nonce_size + length, plain), 0);
        whole[at] ^= 0x10;
    }
}

// The whole token layer opens the vector under the test key: what a run of
// the other platform's build put in its links.
TEST(TokenCipher, TokenOfTheOtherBuildOpens)
{
    use_test_key();
    char text[1024];
    ASSERT_EQ(open_token(shared_vector().token, text, sizeof text), 1);
    EXPECT_STREQ(text, shared_vector().text);
}

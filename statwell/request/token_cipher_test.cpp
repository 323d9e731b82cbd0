// The token cipher against vectors made by an independent AES-GCM (Python's
// cryptography package, and the GCM paper's own 256-bit case): every back
// end must give these bytes, so a token sealed by the Linux build opens in
// the Windows build and back, and tokens already in managers' links open
// after the library underneath changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "statwell/tests/test_support.h"
#include "statwell/request/token_cipher.h"
#include "statwell/request/token_seal.h"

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

std::vector<unsigned char> bytes_of(const char *hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return bytes;
}

// Key, nonce, plain text, sealed text and tag, in hex.
struct KnownAnswer {
    const char *tag;
    const char *key, *nonce, *plain, *sealed, *mac;
};

const char test_key_hex[] = "01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3da";
const char counting_nonce[] = "000102030405060708090a0b";

const KnownAnswer known_answers[] = {
    {"empty text: the tag alone", test_key_hex, counting_nonce, "", "", "c231261bd25fd1f0055ecb26e9ceb1ca"},
    {"one byte", test_key_hex, counting_nonce, "78", "c6", "12ea1f2791796853859eb8458d473e1e"},
    {"one whole block", test_key_hex, counting_nonce, "30313233343536373839616263646566",
     "8eec9f409d6de2d96aacf9634d30d795", "1efde498524570c598c4eee39691da75"},
    {"a block and a byte", test_key_hex, counting_nonce, "3031323334353637383961626364656667",
     "8eec9f409d6de2d96aacf9634d30d7958d", "eb838b5bccfbe6f1b3bc7fda673bc09a"},
    {"all-ones key and nonce, bytes above 127", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "ffffffffffffffffffffffff",
     "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
     "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
     "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff000102030405060708090a0b0c0d0e0f"
     "101112131415161718191a1b1c1d1e1f2021222324252627",
     "3dba3c069c155e139c7fe24e38e9466589ce912138a1fd8f54ec9105d3e11aa12a4f7a4ea3306170bf856d95efde398b"
     "ae3621a4d83826c27ec0cadffebd76772a617bc4ffe9f2c8a5eaf369497a82aecad6688a937028a4c500655db95aace3"
     "41ba4b82d82f11f5b7a1ba2d6e7642c4f03b61dc02087b13711addf7fc30d2e722ca426818a748aa422d15e94962f1a5"
     "45dda5be5f44036dda72c9a310898c17160908f9e0d3aa6a",
     "b5732d5e8a56b0a6ffe806c84a5d2724"},
    {"the GCM paper's 256-bit case without associated data",
     "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5"
     "aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
     "93ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

}  // namespace

// Each vector seals to its bytes and opens back; a changed bit of the
// sealed text or the tag, or another nonce, does not open.
TEST(TokenCipher, KnownAnswers)
{
    for (const KnownAnswer &v : known_answers) {
        SCOPED_TRACE(v.tag);
        std::vector<unsigned char> key = bytes_of(v.key), nonce = bytes_of(v.nonce), plain = bytes_of(v.plain);
        ASSERT_EQ(key.size(), size_t{cipher_key_size});
        ASSERT_EQ(nonce.size(), size_t{cipher_nonce_size});
        size_t length = plain.size();
        std::vector<unsigned char> sealed(length + 1), opened(length + 1);
        unsigned char mac[cipher_tag_size];
        ASSERT_EQ(cipher_seal(key.data(), nonce.data(), plain.data(), length, sealed.data(), mac), 0);
        EXPECT_EQ(hex_of(sealed.data(), length), v.sealed);
        EXPECT_EQ(hex_of(mac, sizeof mac), v.mac);

        ASSERT_EQ(cipher_open(key.data(), nonce.data(), sealed.data(), length, mac, opened.data()), 1);
        EXPECT_EQ(hex_of(opened.data(), length), v.plain);
        if (length > 0) {
            sealed[length - 1] ^= 0x01;
            EXPECT_EQ(cipher_open(key.data(), nonce.data(), sealed.data(), length, mac, opened.data()), 0);
            sealed[length - 1] ^= 0x01;
        }
        mac[cipher_tag_size - 1] ^= 0x80;
        EXPECT_EQ(cipher_open(key.data(), nonce.data(), sealed.data(), length, mac, opened.data()), 0);
        mac[cipher_tag_size - 1] ^= 0x80;
        nonce[cipher_nonce_size - 1] ^= 0x01;
        EXPECT_EQ(cipher_open(key.data(), nonce.data(), sealed.data(), length, mac, opened.data()), 0);
    }
}

TEST(TokenCipher, SealsTheSharedVector)
{
    Vector v = shared_vector();
    size_t length = strlen(v.text);
    unsigned char sealed[64];
    unsigned char tag[cipher_tag_size];
    ASSERT_EQ(cipher_seal(v.key, v.nonce, reinterpret_cast<const unsigned char *>(v.text), length, sealed, tag), 0);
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

// A token as the Linux build put it in its links while it sealed with
// OpenSSL (host proxy.example, port 3128, issued at 1798000000, manager
// "manager", password "pa|ss%word"), under the test key: it still opens, to
// the same inner text.
TEST(TokenCipher, TokenOfTheEarlierLinuxBuildOpens)
{
    use_test_key();
    char text[1024];
    ASSERT_EQ(
        open_token("AsgjzMyaAp1hbG5ejJGjKER2ryMNyr5V9yv0fciVS1agAbqD0xTEY6uLf9KrNdLmZ75eijarFDPRjLrBzeZL2IyKeadMi7"
                   "so1ZYfx6OhiNA",
                   text, sizeof text),
        1);
    EXPECT_STREQ(text, "proxy.example|3128|1798000000|manager|pa%7Css%25word");
}

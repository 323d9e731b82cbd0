// Known answers of the digests under the password forms (FIPS 180-4's
// examples and lengths around each block's padding), made by Python's
// hashlib; the same table on every platform. Each message is also added
// in pieces of every size from 1 to 9 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "plugins/passfold/digest.h"

namespace {

// Checks the digests against a table of known answers, using one record for all rows. Each message
// is hashed once whole and then in pieces of nine sizes, and every result is compared as hex text.
// The lengths sit where the padding changes: 55 and 56 bytes for 64-byte blocks, 111 and 112 for
// SHA-512's 128-byte blocks, and one below, at and above a whole block. A row therefore tests the
// buffering in digest_add and the restart in digest_finish as well as the block function.
struct DigestAnswer {
    DigestKind kind;
    // Used only to name the row when a check fails.
    const char *tag;
    // Its size, and no terminator, bounds what is hashed, and the empty message is a valid row.
    std::string message;
    // Two characters a byte, so 32 for MD5, 40 for SHA-1, 64 for SHA-256 and 128 for SHA-512. It
    // must be in lower case, because the comparison is of text and hex_of writes lower case.
    const char *hex;
};

// clang-format off
const DigestAnswer digest_answers[] = {
        {digest_md5, "md5, empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {digest_md5, "md5, abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {digest_md5, "md5, two blocks of the standard", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a"},
        {digest_md5, "md5, 55 bytes", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {digest_md5, "md5, 56 bytes", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {digest_md5, "md5, 63 bytes", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {digest_md5, "md5, 64 bytes", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {digest_md5, "md5, 65 bytes", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {digest_md5, "md5, 111 bytes", std::string(111, 'a'), "089f243d1e831c5879aa375ee364a06e"},
        {digest_md5, "md5, 112 bytes", std::string(112, 'a'), "9146ef3527c7cfcc66dc615c3986e391"},
        {digest_md5, "md5, 127 bytes", std::string(127, 'a'), "020406e1d05cdc2aa287641f7ae2cc39"},
        {digest_md5, "md5, 128 bytes", std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
        {digest_md5, "md5, 129 bytes", std::string(129, 'a'), "b325dc1c6f5e7a2b7cf465b9feab7948"},
        {digest_md5, "md5, 300 bytes", std::string(300, 'a'), "4e5475d125a33c6190718e75adc1b704"},
        {digest_sha1, "sha1, empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {digest_sha1, "sha1, abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {digest_sha1, "sha1, two blocks of the standard", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {digest_sha1, "sha1, 55 bytes", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {digest_sha1, "sha1, 56 bytes", std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {digest_sha1, "sha1, 63 bytes", std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {digest_sha1, "sha1, 64 bytes", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {digest_sha1, "sha1, 65 bytes", std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {digest_sha1, "sha1, 111 bytes", std::string(111, 'a'), "ac877859d427d9192054eea8feb3b8a403ef83a5"},
        {digest_sha1, "sha1, 112 bytes", std::string(112, 'a'), "689993727ba37386bb032495e9dbdfb4dd1ba744"},
        {digest_sha1, "sha1, 127 bytes", std::string(127, 'a'), "89d95fa32ed44a7c610b7ee38517ddf57e0bb975"},
        {digest_sha1, "sha1, 128 bytes", std::string(128, 'a'), "ad5b3fdbcb526778c2839d2f151ea753995e26a0"},
        {digest_sha1, "sha1, 129 bytes", std::string(129, 'a'), "d96debf1bdcbc896e6c134ea76e8141f40d78536"},
        {digest_sha1, "sha1, 300 bytes", std::string(300, 'a'), "003ef1ba9ea9f2f4dab3a2004e505ca8a4e7e5a3"},
        {digest_sha256, "sha256, empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {digest_sha256, "sha256, abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {digest_sha256, "sha256, two blocks of the standard", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {digest_sha256, "sha256, 55 bytes", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {digest_sha256, "sha256, 56 bytes", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {digest_sha256, "sha256, 63 bytes", std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {digest_sha256, "sha256, 64 bytes", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {digest_sha256, "sha256, 65 bytes", std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {digest_sha256, "sha256, 111 bytes", std::string(111, 'a'), "6374f73208854473827f6f6a3f43b1f53eaa3b82c21c1a6d69a2110b2a79baad"},
        {digest_sha256, "sha256, 112 bytes", std::string(112, 'a'), "f54353008a2553262ecdc4a34749563ba0950e8b0fc8652780b0a614b99683c1"},
        {digest_sha256, "sha256, 127 bytes", std::string(127, 'a'), "c57e9278af78fa3cab38667bef4ce29d783787a2f731d4e12200270f0c32320a"},
        {digest_sha256, "sha256, 128 bytes", std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
        {digest_sha256, "sha256, 129 bytes", std::string(129, 'a'), "c12cb024a2e5551cca0e08fce8f1c5e314555cc3fef6329ee994a3db752166ae"},
        {digest_sha256, "sha256, 300 bytes", std::string(300, 'a'), "9835fa6bf4e20a9b9ea812506302e98982721a6cf8d2cae67af57129bf21ae90"},
        {digest_sha512, "sha512, empty", "", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {digest_sha512, "sha512, abc", "abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {digest_sha512, "sha512, two blocks of the standard", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
        {digest_sha512, "sha512, 55 bytes", std::string(55, 'a'), "b0220c772cbf6c1822e2cb38a437d0e1d58772417a4bbb21c961364f8b6143e05aa6316dca8d1d7b19e16448419076395f6086cb55101fbd6d5497b148e1745f"},
        {digest_sha512, "sha512, 56 bytes", std::string(56, 'a'), "962b64aae357d2a4fee3ded8b539bdc9d325081822b0bfc55583133aab44f18bafe11d72a7ae16c79ce2ba620ae2242d5144809161945f1367f41b3972e26e04"},
        {digest_sha512, "sha512, 63 bytes", std::string(63, 'a'), "c1b0f5c6d3b03dfe4a2602e67242f54e344090b66e01100a469b129f583f016c7e27dddeaa438393dcc7ec54b0b57c9ba7af007f9b56db5f6fb677d972a31362"},
        {digest_sha512, "sha512, 64 bytes", std::string(64, 'a'), "01d35c10c6c38c2dcf48f7eebb3235fb5ad74a65ec4cd016e2354c637a8fb49b695ef3c1d6f7ae4cd74d78cc9c9bcac9d4f23a73019998a7f73038a5c9b2dbde"},
        {digest_sha512, "sha512, 65 bytes", std::string(65, 'a'), "b83086cd8494e55708ad7ecd82dfb4bca1bda61ecbb7caf0c68967902e709345e5d8305eb7ac0d588afc6cbb75161aa9c8c7e0ea986bd833dafe5e1ccd37345a"},
        {digest_sha512, "sha512, 111 bytes", std::string(111, 'a'), "fa9121c7b32b9e01733d034cfc78cbf67f926c7ed83e82200ef86818196921760b4beff48404df811b953828274461673c68d04e297b0eb7b2b4d60fc6b566a2"},
        {digest_sha512, "sha512, 112 bytes", std::string(112, 'a'), "c01d080efd492776a1c43bd23dd99d0a2e626d481e16782e75d54c2503b5dc32bd05f0f1ba33e568b88fd2d970929b719ecbb152f58f130a407c8830604b70ca"},
        {digest_sha512, "sha512, 127 bytes", std::string(127, 'a'), "828613968b501dc00a97e08c73b118aa8876c26b8aac93df128502ab360f91bab50a51e088769a5c1eff4782ace147dce3642554199876374291f5d921629502"},
        {digest_sha512, "sha512, 128 bytes", std::string(128, 'a'), "b73d1929aa615934e61a871596b3f3b33359f42b8175602e89f7e06e5f658a243667807ed300314b95cacdd579f3e33abdfbe351909519a846d465c59582f321"},
        {digest_sha512, "sha512, 129 bytes", std::string(129, 'a'), "4f681e0bd53cda4b5a2041cc8a06f2eabde44fb16c951fbd5b87702f07aeab611565b19c47fde30587177ebb852e3971bbd8d3fd30da18d71037dfbd98420429"},
        {digest_sha512, "sha512, 300 bytes", std::string(300, 'a'), "a6a77010dd9696c23831e6549de51724df332c2075039b75fcfe6c2e6de42fbd3c80ed4073267e00c8c320712c3cdd9d65a96f90a3fe4a58a6b70a103be08e83"},
};
// clang-format on

std::string hex_of(const unsigned char *bytes, size_t count)
{
    std::string text;
    // Two digits and the terminator that snprintf writes.
    char pair[3];
    for (size_t i = 0; i < count; i++) {
        // The zero padding keeps every byte at two digits: a byte of 4 gives "04", where a bare
        // "4" would shift all that follows. The bytes are unsigned, so one of 0x80 or more is not
        // sign-extended into a longer number, which this buffer would cut.
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

TEST(Digest, KnownAnswersWholeAndInPieces)
{
    // Reused from row to row and from kind to kind; digest_start at the top of each row resets the
    // state, so nothing of the row before is carried over.
    Digest digest;
    // Room for the largest result. A shorter digest fills only the front and leaves older bytes
    // behind it, so the comparisons pass size and not the array's length.
    unsigned char result[digest_largest_size];
    for (const DigestAnswer &row : digest_answers) {
        // Lasts until the end of this pass of the loop, so it also names the row for failures in
        // the loop over pieces.
        SCOPED_TRACE(row.tag);
        size_t size = digest_size(row.kind);
        digest_start(&digest, row.kind);
        // The whole message in one call takes the path for whole blocks: 300 bytes run as four
        // blocks of 64, or two of 128, and leave 44 held. An empty message adds nothing, so only
        // the padding is hashed.
        digest_add(&digest, row.message.data(), row.message.size());
        digest_finish(&digest, result);
        // The left side is a std::string, so the characters are compared and not the pointers. A
        // failed EXPECT_EQ lets the test go on, so one run reports every wrong row.
        EXPECT_EQ(hex_of(result, size), row.hex);
        // finish starts the next digest empty: the same again, in pieces.
        for (size_t piece = 1; piece <= 9; piece++) {
            // The last piece is cut to what is left: 55 bytes in pieces of 9 are six whole pieces
            // and one of 1 byte. For an empty message the body never runs, and the finish below
            // must give the empty digest again.
            for (size_t at = 0; at < row.message.size(); at += piece)
                digest_add(&digest, row.message.data() + at, std::min(piece, row.message.size() - at));
            // No digest_start is needed between sizes, because the finish before has kept the kind
            // and reset the rest. This also overwrites result, so each comparison sees its own
            // digest.
            digest_finish(&digest, result);
            // The size is added to the message because the trace names only the row. If the whole
            // message passed above and only some sizes fail here, the place to look is how
            // digest_add fills a partial block.
            EXPECT_EQ(hex_of(result, size), row.hex) << "pieces of " << piece;
        }
    }
}

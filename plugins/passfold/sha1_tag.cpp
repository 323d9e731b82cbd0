// The "{SHA}" form: one SHA-1 digest in the standard Base64 alphabet.
#include "plugins/passfold/sha1_tag.h"

#include <cstring>

#include "plugins/passfold/digest.h"

namespace {

const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char tag[] = "{SHA}";
enum { sha1_bytes = 20 };

static_assert(sha1_tag_size == sizeof tag + (sha1_bytes + 2) / 3 * 4, "tag, padded Base64, terminator");

}  // namespace

int sha1_tag(const char *password, char *result, size_t size)
{
    if (size > 0)
        result[0] = '\0';
    if (size < sha1_tag_size)
        return -1;
    unsigned char digest_bytes[sha1_bytes];
    Digest sha1;
    digest_start(&sha1, digest_sha1);
    digest_add(&sha1, password, strlen(password));
    digest_finish(&sha1, digest_bytes);
    digest_clear(&sha1);
    char *text = result;
    memcpy(text, tag, sizeof tag - 1);
    text += sizeof tag - 1;
    // Six whole groups of three bytes, then two bytes and one "=".
    for (int i = 0; i < sha1_bytes; i += 3) {
        unsigned b0 = digest_bytes[i], b1 = digest_bytes[i + 1], b2 = i + 2 < sha1_bytes ? digest_bytes[i + 2] : 0;
        unsigned group = (b0 << 16) | (b1 << 8) | b2;
        *text++ = base64_alphabet[(group >> 18) & 63];
        *text++ = base64_alphabet[(group >> 12) & 63];
        *text++ = base64_alphabet[(group >> 6) & 63];
        *text++ = i + 2 < sha1_bytes ? base64_alphabet[group & 63] : '=';
    }
    *text = '\0';
    return 0;
}

// The "{SHA}" form: one SHA-1 digest in the standard Base64 alphabet.
#include "plugins/passfold/sha1_tag.h"

#include <cstring>

#include "common/base64.h"
#include "plugins/passfold/digest.h"

namespace {

const char tag[] = "{SHA}";
enum { sha1_bytes = 20 };

// 20 bytes make (20 + 2) / 3 = 7 groups, 28 characters; sizeof tag is 6 as it counts the
// terminator, giving 34.
static_assert(sha1_tag_size == sizeof tag + (sha1_bytes + 2) / 3 * 4, "tag, padded Base64, terminator");

}  // namespace

int sha1_tag(const char *password, char *result, size_t size)
{
    // Done before the size check so that a failure leaves an empty string.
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
    // Leaves out the tag's terminator, so the Base64 starts at offset 5.
    memcpy(result, tag, sizeof tag - 1);
    (void)base64_encode(digest_bytes, sizeof digest_bytes, result + sizeof tag - 1, size - (sizeof tag - 1));  // fits
    return 0;
}

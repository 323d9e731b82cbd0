// The MD5 crypt: an MD5 of password, tag and salt mixed with an MD5 of
// password, salt and password, then 1000 rounds that mix in password and
// salt by the round's number.
#include "plugins/passfold/md5_crypt.h"

#include <cstring>

#include "common/wipe_secret.h"
#include "plugins/passfold/crypt_base64.h"
#include "plugins/passfold/crypt_rounds.h"
#include "plugins/passfold/digest.h"

namespace {

enum { md5_size = 16, salt_limit = 8, rounds = 1000 };

// The salt's length: up to its "$", the setting's end or salt_limit.
size_t salt_length(const char *salt)
{
    size_t length = 0;
    while (length < salt_limit && salt[length] != '\0' && salt[length] != '$')
        length++;
    return length;
}

}  // namespace

int md5_crypt(const char *password, const char *setting, const char *tag, char *result, size_t size)
{
    if (size > 0)
        result[0] = '\0';
    size_t tag_length = strlen(tag);
    if (strncmp(setting, tag, tag_length) != 0)
        return -1;
    const char *salt = setting + tag_length;
    size_t salt_used = salt_length(salt);
    if (size < tag_length + salt_used + 1 + 22 + 1)
        return -1;
    size_t length = strlen(password);

    Digest md5;
    digest_start(&md5, digest_md5);
    unsigned char mixed[md5_size];
    digest_add(&md5, password, length);
    digest_add(&md5, salt, salt_used);
    digest_add(&md5, password, length);
    digest_finish(&md5, mixed);

    unsigned char final[md5_size];
    digest_add(&md5, password, length);
    digest_add(&md5, tag, tag_length);
    digest_add(&md5, salt, salt_used);
    for (size_t left = length; left > 0;) {
        size_t piece = left > md5_size ? size_t(md5_size) : left;
        digest_add(&md5, mixed, piece);
        left -= piece;
    }
    // Each bit of the length, lowest first: a zero byte for a one, the
    // password's first character for a zero.
    const unsigned char zero = 0;
    for (size_t bits = length; bits > 0; bits >>= 1)
        digest_add(&md5, (bits & 1) ? &zero : reinterpret_cast<const unsigned char *>(password), 1);
    digest_finish(&md5, final);

    crypt_rounds(&md5, rounds, final, password, length, salt, salt_used);
    digest_clear(&md5);
    wipe_secret(mixed, sizeof mixed);

    char *text = result;
    memcpy(text, tag, tag_length);
    text += tag_length;
    memcpy(text, salt, salt_used);
    text += salt_used;
    *text++ = '$';
    text = crypt_base64_group(text, final[0], final[6], final[12], 4);
    text = crypt_base64_group(text, final[1], final[7], final[13], 4);
    text = crypt_base64_group(text, final[2], final[8], final[14], 4);
    text = crypt_base64_group(text, final[3], final[9], final[15], 4);
    text = crypt_base64_group(text, final[4], final[10], final[5], 4);
    text = crypt_base64_group(text, 0, 0, final[11], 2);
    *text = '\0';
    wipe_secret(final, sizeof final);
    return 0;
}

// Choosing the routine of a hash by its tag.
#include "plugins/passfold/password_forms.h"

#include <cstring>

#include "common/wipe_secret.h"
#include "plugins/passfold/blowfish_crypt.h"
#include "plugins/passfold/md5_crypt.h"
#include "plugins/passfold/sha1_tag.h"
#include "plugins/passfold/sha_crypt.h"

namespace {

// Picks a routine by the leading bytes of a setting and passes the password to it. Both hashing
// and checking go through form_of, so a form is recognised in one place. A check hashes again with
// the stored hash as setting, then compares the whole text.
enum PasswordForm { form_none, form_apr1, form_sha1, form_bcrypt, form_sha_crypt };

const char apr1_tag[] = "$apr1$";
const char sha1_tag_text[] = "{SHA}";

static_assert(int(password_form_size) >= int(md5_crypt_size) && int(password_form_size) >= int(blowfish_crypt_size) &&
                  int(password_form_size) >= int(sha1_tag_size) && int(password_form_size) >= int(sha_crypt_size),
              "every form's result fits");

int starts_with(const char *text, const char *start)
{
    return strncmp(text, start, strlen(start)) == 0;
}

PasswordForm form_of(const char *hash)
{
    if (starts_with(hash, apr1_tag))
        return form_apr1;
    if (starts_with(hash, sha1_tag_text))
        return form_sha1;
    // Each && stops at a mismatch, the terminator included, so a short text such as "$2" is not
    // read past its end.
    if (hash[0] == '$' && hash[1] == '2' && (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') && hash[3] == '$')
        return form_bcrypt;
    if (hash[0] == '$' && (hash[1] == '5' || hash[1] == '6') && hash[2] == '$')
        return form_sha_crypt;
    return form_none;
}

}  // namespace

int password_form_reads(const char *hash)
{
    return form_of(hash) != form_none;
}

int password_form_hash(const char *password, const char *setting, char *result, size_t size)
{
    switch (form_of(setting)) {
    case form_apr1:
        return md5_crypt(password, setting, apr1_tag, result, size);
    // The setting is not passed on: text after "{SHA}" cannot change the result, only fail the
    // comparison in password_form_check.
    case form_sha1:
        return sha1_tag(password, result, size);
    case form_bcrypt:
        return blowfish_crypt(password, setting, result, size);
    case form_sha_crypt:
        return sha_crypt(password, setting, result, size);
    case form_none:
        break;
    }
    // With size 0 there is no room even for the terminator.
    if (size > 0)
        result[0] = '\0';
    return -1;
}

int password_form_check(const char *password, const char *hash)
{
    char made[password_form_size];
    // The && keeps strcmp from reading made unless hashing succeeded.
    int matches = password_form_hash(password, hash, made, sizeof made) == 0 && strcmp(made, hash) == 0;
    wipe_secret(made, sizeof made);
    return matches;
}

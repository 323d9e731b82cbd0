// Stored hashes checked by passfold's own code (password_forms.h): the
// forms of htpasswd and of the system crypt's bcrypt and sha-crypt, for
// builds without APR-util, such as Windows. Every other form is refused.
#include "plugins/passfold/hash_check.h"

#include "plugins/passfold/password_forms.h"

int hash_check(const char *password, const char *hash)
{
    return password_form_check(password, hash);
}

int hash_check_reads(const char *hash)
{
    return password_form_reads(hash);
}

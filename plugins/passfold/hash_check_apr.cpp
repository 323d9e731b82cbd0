// Stored hashes checked by APR-util's apr_password_validate, which reads the
// forms htpasswd writes ("$apr1$", "{SHA}", bcrypt "$2y$") and hands every
// other one to the system's crypt ("$1$", "$5$", "$6$", "$2b$", "$y$" ...).
#include "plugins/passfold/hash_check.h"

#include <apr_md5.h>

int hash_check(const char *password, const char *hash)
{
    return apr_password_validate(password, hash) == APR_SUCCESS;
}

int hash_check_reads(const char *hash)
{
    // The crypt forms start with "$", htpasswd's SHA-1 with "{SHA}"; any
    // other text would only be compared as a traditional crypt setting.
    return hash[0] == '$' || (hash[0] == '{' && hash[1] == 'S' && hash[2] == 'H' && hash[3] == 'A' && hash[4] == '}');
}

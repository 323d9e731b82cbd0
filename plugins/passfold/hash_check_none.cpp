// For builds without a library for other hash forms: every such hash is
// refused, so only the traditional crypt form can match.
#include "plugins/passfold/hash_check.h"

int hash_check(const char *, const char *)
{
    return 0;
}

int hash_check_reads(const char *)
{
    return 0;
}

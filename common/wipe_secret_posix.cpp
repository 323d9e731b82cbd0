// POSIX back end of wipe_secret: explicit_bzero, which the compiler may not
// drop.
#include "common/wipe_secret.h"

#include <cstring>

void wipe_secret(void *bytes, size_t count)
{
    explicit_bzero(bytes, count);
}

// OpenSSL marks its DES routines deprecated; this file alone is built
// without that warning.
#include "bench/openssl_fcrypt.h"

#include <openssl/des.h>

char *openssl_fcrypt(const char *password, const char *salt, char *result, size_t size)
{
    if (size < 14) {
        if (size > 0)
            result[0] = '\0';
        return result;
    }
    DES_fcrypt(password, salt, result);
    return result;
}

// Windows back end of wipe_secret: SecureZeroMemory, which the compiler may
// not drop.
#include "common/wipe_secret.h"

#include <windows.h>

void wipe_secret(void *bytes, size_t count)
{
    SecureZeroMemory(bytes, count);
}

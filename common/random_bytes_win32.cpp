// The system's preferred random generator through CNG (BCryptGenRandom).
#include "common/random_bytes.h"

#include <windows.h>

#include <bcrypt.h>

int random_bytes(unsigned char *bytes, size_t count)
{
    NTSTATUS status = BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return status >= 0 ? 0 : -1;
}

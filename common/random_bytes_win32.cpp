// The system's preferred random generator through CNG (BCryptGenRandom).
// It takes its count as a ULONG, so a larger draw is filled a piece at a
// time, as the POSIX back end fills what getrandom hands out.
#include "common/random_bytes.h"

#include <windows.h>

#include <bcrypt.h>

int random_bytes(unsigned char *bytes, size_t count)
{
    const size_t largest = 0x7fffffff;
    while (count > 0) {
        ULONG piece = static_cast<ULONG>(count < largest ? count : largest);
        if (BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
            return -1;
        bytes += piece;
        count -= piece;
    }
    return 0;
}

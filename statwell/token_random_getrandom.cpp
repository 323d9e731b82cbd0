// The nonces of sealed tokens from the kernel's random generator
// (getrandom), which is what OpenSSL's own generator is seeded from: a run
// needs twelve bytes once, and setting up OpenSSL's generator for them
// would cost more than the rest of a page.
#include <sys/random.h>

#include <cerrno>

#include "statwell/token_cipher.h"

int cipher_random(unsigned char *bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        done += static_cast<size_t>(got);
    }
    return 1;
}

// The kernel's random generator (getrandom), which is what the
// cryptographic libraries' own generators are seeded from: a run needs a
// few bytes once, and setting up a library's generator for them would cost
// more than the rest of a page.
#include "common/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

int random_bytes(unsigned char *bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        done += static_cast<size_t>(got);
    }
    return 0;
}

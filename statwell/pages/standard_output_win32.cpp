// Windows back end of standard output: the C runtime's _write on
// descriptor 1, which main puts in binary mode before the first write.
// Nothing asks a pipe to grow here: its size is the web server's choice.
// A pipe in the rarely used no-wait mode answers EAGAIN when full; it is
// tried again every 10 ms.
#include "statwell/pages/standard_output.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>

namespace {

// The error number of the failed _write: the reader's end closed is EPIPE
// whichever of its two system errors the runtime saw.
int write_failure(void)
{
    DWORD system_error = GetLastError();
    if (system_error == ERROR_BROKEN_PIPE || system_error == ERROR_NO_DATA)
        return EPIPE;
    return errno != 0 ? errno : EIO;
}

}  // namespace

size_t standard_output_write_size(size_t wanted)
{
    return wanted;
}

void standard_output_start(void)
{
}

int standard_output_flush_stream(void)
{
    if (fflush(stdout) != 0)
        return errno != 0 ? errno : EIO;
    return ferror(stdout) ? EIO : 0;
}

int standard_output_write(const char *bytes, size_t length, int wait_seconds)
{
    unsigned long long waited_ms = 0;
    while (length > 0) {
        unsigned int piece = length < 0x40000000u ? static_cast<unsigned int>(length) : 0x40000000u;
        SetLastError(0);
        errno = 0;
        int n = _write(1, bytes, piece);
        if (n < 0 && errno == EAGAIN) {
            if (wait_seconds > 0 && waited_ms >= static_cast<unsigned long long>(wait_seconds) * 1000)
                return ETIMEDOUT;
            Sleep(10);
            waited_ms += 10;
            continue;
        }
        if (n < 0)
            return write_failure();
        if (n == 0)
            return EIO;
        waited_ms = 0;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

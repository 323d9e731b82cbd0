// Windows back end of the timed read. An anonymous pipe, which is what a
// web server hands a CGI, cannot be waited on: PeekNamedPipe tells every
// 10 ms whether bytes have come, and _read then takes no more than have.
// Anything else (a file, a console) is read at once.
#include "statwell/timed_read.h"

#include <windows.h>

#include <io.h>

#include <cerrno>

#include "statwell/run_clock.h"

TimedRead timed_read(FILE *input, char *buffer, size_t size, long long deadline, size_t *got)
{
    *got = 0;
    int descriptor = _fileno(input);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    unsigned int most = size < 0x40000000u ? static_cast<unsigned int>(size) : 0x40000000u;
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE) {
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
                if (GetLastError() == ERROR_BROKEN_PIPE)
                    return timed_read_end;
                errno = EIO;
                return timed_read_failed;
            }
            if (available > 0) {
                if (available < most)
                    most = available;
                break;
            }
            if (deadline >= 0 && run_clock_ms() >= deadline)
                return timed_read_late;
            Sleep(10);
        }
    }
    int n = _read(descriptor, buffer, most);
    if (n < 0)
        return timed_read_failed;
    if (n == 0)
        return timed_read_end;
    *got = static_cast<size_t>(n);
    return timed_read_bytes;
}

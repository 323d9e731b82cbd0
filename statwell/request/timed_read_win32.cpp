// Windows back end of the timed read. An anonymous pipe, which is what a
// web server hands a CGI, can neither be waited on nor read with a
// time-out, and PeekNamedPipe does not work on every pipe (Wine refuses it
// on a pipe from a Unix process). So a pipe or a console is read by a
// thread of its own, which the run waits for until the deadline. A thread
// that is still reading then stays blocked until the process ends, into a
// buffer of its own, so nothing it reads late lands in the caller's.
// Anything else (a file) is read at once.
#include "statwell/request/timed_read.h"

#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstring>

#include "statwell/run_clock.h"

namespace {

// One read handed to a thread: the thread's own buffer, what it asked for,
// and what came of it.
struct PendingRead {
    int descriptor;
    unsigned int size;
    int result;  // _read's result
    int error;   // errno after a failed _read (errno belongs to its thread)
    char buffer[65536];
};

PendingRead pending;

DWORD WINAPI read_in_thread(LPVOID)
{
    pending.result = _read(pending.descriptor, pending.buffer, pending.size);
    pending.error = errno;
    return 0;
}

// What a finished _read gave, as a timed read's outcome.
TimedRead read_outcome(int result, const char *from, char *buffer, size_t *got)
{
    if (result < 0)
        return timed_read_failed;
    if (result == 0)
        return timed_read_end;
    if (from != buffer)
        memcpy(buffer, from, static_cast<size_t>(result));
    *got = static_cast<size_t>(result);
    return timed_read_bytes;
}

}  // namespace

TimedRead timed_read(FILE *input, char *buffer, size_t size, long long deadline, size_t *got)
{
    *got = 0;
    int descriptor = _fileno(input);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD type = handle != INVALID_HANDLE_VALUE ? GetFileType(handle) : FILE_TYPE_UNKNOWN;
    if (deadline < 0 || (type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR)) {
        unsigned int most = size < 0x40000000u ? static_cast<unsigned int>(size) : 0x40000000u;
        return read_outcome(_read(descriptor, buffer, most), buffer, buffer, got);
    }
    pending.descriptor = descriptor;
    pending.size = size < sizeof pending.buffer ? static_cast<unsigned int>(size) : sizeof pending.buffer;
    HANDLE thread = CreateThread(nullptr, 0, read_in_thread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        errno = ENOMEM;
        return timed_read_failed;
    }
    long long left = deadline - run_clock_ms();
    DWORD wait = left <= 0 ? 0 : left > 86400000 ? 86400000 : static_cast<DWORD>(left);
    DWORD waited = WaitForSingleObject(thread, wait);
    CloseHandle(thread);  // a thread still reading goes on without its handle
    if (waited != WAIT_OBJECT_0)
        return timed_read_late;
    errno = pending.error;
    return read_outcome(pending.result, pending.buffer, buffer, got);
}

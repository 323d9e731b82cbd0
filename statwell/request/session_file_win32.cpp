// Windows back end of the file of ended sessions: read with ReadFile,
// writers in turn under LockFileEx on PATH.lock, a replacement renamed into
// place with MoveFileEx after FlushFileBuffers. Readers share delete
// access, so a replacement never waits for a run that is reading.
#include "statwell/request/session_file.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/system_error.h"

namespace {

enum { name_size = MAX_PATH + 16 };

// Writes "STEP PATH: TEXT (error CODE)" into error (size bytes).
void describe_failure(const char *step, const char *path, DWORD code, char *error, size_t size)
{
    char reason[512];
    describe_system_error(step, code, reason, sizeof reason);
    snprintf(error, size, "%s (%s)", reason, path);
}

// Whether the code may be another run's handle on the file for a moment:
// a file that is open cannot be renamed over, even when every handle
// shares delete access, and one being replaced cannot be opened.
int briefly_busy(DWORD code)
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

// Pause between the tries of a step that met a busy file; readers hold it
// for the time of one read.
enum { busy_pause_ms = 5, reader_tries = 20, writer_tries = 200 };

// PATH with the suffix, into name (size bytes). Returns 1 when it fitted.
int path_with(const char *path, const char *suffix, char *name, size_t size)
{
    return snprintf(name, size, "%s%s", path, suffix) < static_cast<int>(size);
}

}  // namespace

SessionFileRead session_file_read(const char *path, char **bytes, size_t *count, char *error, size_t size)
{
    *bytes = nullptr;
    *count = 0;
    copy_bounded(error, "", size);
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < reader_tries; attempt++) {
        file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        code = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (!briefly_busy(code))
            break;
        Sleep(busy_pause_ms);
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return session_file_absent;
        describe_failure("CreateFile", path, code, error, size);
        return session_file_unreadable;
    }
    size_t capacity = 8192;
    char *buffer = static_cast<char *>(xmalloc(capacity + 1));
    size_t used = 0;
    for (;;) {
        if (used == capacity) {
            capacity *= 2;
            buffer = static_cast<char *>(xresize(buffer, capacity + 1));
        }
        DWORD got = 0;
        DWORD ask = capacity - used > 0x10000000 ? 0x10000000 : static_cast<DWORD>(capacity - used);
        if (!ReadFile(file, buffer + used, ask, &got, nullptr)) {
            describe_failure("ReadFile", path, GetLastError(), error, size);
            CloseHandle(file);
            xrelease(buffer);
            return session_file_unreadable;
        }
        if (got == 0)
            break;
        used += got;
    }
    CloseHandle(file);
    buffer[used] = '\0';
    *bytes = buffer;
    *count = used;
    return session_file_read_done;
}

int session_file_lock(const char *path, SessionLock *lock, char *error, size_t size)
{
    lock->handle = -1;
    char name[name_size];
    if (!path_with(path, ".lock", name, sizeof name)) {
        describe_failure("CreateFile", path, ERROR_FILENAME_EXCED_RANGE, error, size);
        return -1;
    }
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        describe_failure("CreateFile", name, GetLastError(), error, size);
        return -1;
    }
    OVERLAPPED start;
    memset(&start, 0, sizeof start);
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start)) {
        describe_failure("LockFileEx", name, GetLastError(), error, size);
        CloseHandle(file);
        return -1;
    }
    lock->handle = reinterpret_cast<intptr_t>(file);
    return 0;
}

void session_file_unlock(SessionLock *lock)
{
    if (lock->handle != -1) {
        HANDLE file = reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock->handle));
        OVERLAPPED start;
        memset(&start, 0, sizeof start);
        UnlockFileEx(file, 0, 1, 0, &start);
        CloseHandle(file);
    }
    lock->handle = -1;
}

int session_file_replace(const char *path, const char *bytes, size_t count, char *error, size_t size)
{
    char name[name_size];
    if (!path_with(path, ".new", name, sizeof name)) {
        describe_failure("CreateFile", path, ERROR_FILENAME_EXCED_RANGE, error, size);
        return -1;
    }
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        describe_failure("CreateFile", name, GetLastError(), error, size);
        return -1;
    }
    size_t written = 0;
    while (written < count) {
        DWORD put = 0;
        DWORD ask = count - written > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count - written);
        if (!WriteFile(file, bytes + written, ask, &put, nullptr) || put == 0) {
            describe_failure("WriteFile", name, GetLastError(), error, size);
            CloseHandle(file);
            DeleteFileA(name);
            return -1;
        }
        written += put;
    }
    if (!FlushFileBuffers(file)) {
        describe_failure("FlushFileBuffers", name, GetLastError(), error, size);
        CloseHandle(file);
        DeleteFileA(name);
        return -1;
    }
    CloseHandle(file);
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < writer_tries; attempt++) {
        code = MoveFileExA(name, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS
                                                                                           : GetLastError();
        if (!briefly_busy(code))
            break;
        Sleep(busy_pause_ms);
    }
    if (code != ERROR_SUCCESS) {
        describe_failure("MoveFileEx", name, code, error, size);
        DeleteFileA(name);
        return -1;
    }
    return 0;
}

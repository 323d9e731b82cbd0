// The file layer on Windows. The status is the last-write time of the
// file's attributes, turned from 100-ns intervals since 1601 into seconds
// since 1970 and the nanoseconds within that second, the size, and which
// file it is: the volume's serial number and the file index. Windows keeps
// no time of a status change, so that stays 0. A failure sets errno from
// the system's error, so the log line names it as on other systems. The
// file's name goes through the wide calls, read as UTF-8 when it is UTF-8
// and else in the ANSI code page (wide_text.h), so a folder the ANSI code
// page cannot write works too.
#include "plugins/passfold/file_status.h"

#include <windows.h>

#include <cerrno>

#include "common/memory.h"
#include "common/wide_text.h"

namespace {

// The errno for the system's error of a failed query.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EINVAL;
    }
}

// Fills the device and identity of status from the file at path: its
// volume's serial number and its file index, read through a handle that
// asks for no access and shares everything, so no other program's use of
// the file is disturbed. Where no handle can be had (another program holds
// the file without sharing) both stay 0, and the times and size decide as
// before, so the read that follows says what is wrong.
void file_identity(const wchar_t *path, FileStatus *status)
{
    status->device = 0;
    status->identity = 0;
    HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information)) {
        status->device = information.dwVolumeSerialNumber;
        status->identity = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    }
    CloseHandle(handle);
}

}  // namespace

int file_status(const char *path, FileStatus *status)
{
    wchar_t *wide = wide_file_name(path);
    if (wide == nullptr) {
        errno = ENAMETOOLONG;
        return -1;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL found = GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
    DWORD error = GetLastError();
    if (!found) {
        xrelease(wide);
        errno = errno_of(error);
        return -1;
    }
    const int64_t intervals_per_second = 10000000;
    const int64_t intervals_to_1970 = 116444736000000000LL;
    int64_t intervals =
        (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Floor division, so a time before 1970 still has nanoseconds 0 to 999999999.
    int64_t since_1970 = intervals - intervals_to_1970;
    int64_t seconds = since_1970 / intervals_per_second;
    int64_t rest = since_1970 % intervals_per_second;
    if (rest < 0) {
        seconds--;
        rest += intervals_per_second;
    }
    status->seconds = seconds;
    status->nanoseconds = static_cast<int32_t>(rest * 100);
    status->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status->change_seconds = 0;
    status->change_nanoseconds = 0;
    file_identity(wide, status);
    xrelease(wide);
    return 0;
}

// A folder opens only with backup semantics, which lets it be told apart
// from a file that cannot be opened; a device (NUL, CON, a COM port) or a
// pipe is not a disk file.
FileOpenOutcome file_open_regular(const char *path, OpenedFile *file, uint64_t *size)
{
    wchar_t *wide = wide_file_name(path);
    if (wide == nullptr) {
        errno = ENAMETOOLONG;
        return file_open_failed;
    }
    HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD error = GetLastError();
    xrelease(wide);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(error);
        return file_open_failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return file_not_regular;
    }
    file->handle = reinterpret_cast<intptr_t>(handle);
    *size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return file_opened;
}

int64_t file_read(OpenedFile file, void *buffer, size_t size)
{
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), buffer, want, &got, nullptr)) {
        errno = errno_of(GetLastError());
        return -1;
    }
    return got;
}

void file_close(OpenedFile file)
{
    CloseHandle(reinterpret_cast<HANDLE>(file.handle));
}

// Windows back end of the spool: a file in the user's temporary folder
// (the C library's tmpfile would put it in the root of the current drive,
// where a web server's account usually may not write), created with
// FILE_FLAG_DELETE_ON_CLOSE so the system removes it when the last handle
// goes, even if the process dies, and opened as a binary C stream.
#include "statwell/proxy/spool_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "common/text.h"
#include "statwell/system_error.h"

FILE *spool_file_create(char *error, size_t size)
{
    copy_bounded(error, "", size);
    // The wide calls, so a folder whose name the ANSI code page cannot
    // write (a user name in another script) works too.
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        describe_system_error("GetTempPath", GetLastError(), error, size);
        return nullptr;
    }
    // A name of this process's own, made anew (CREATE_NEW) so the file is
    // never one that existed before, deleted on close from the start.
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD code = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; attempt++) {
        wchar_t path[MAX_PATH + 64];
        _snwprintf(path, sizeof path / sizeof path[0], L"%lsstatwell-%lu-%lu-%u.tmp", folder, GetCurrentProcessId(),
                   GetTickCount(), attempt);
        path[sizeof path / sizeof path[0] - 1] = L'\0';
        handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        code = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        describe_system_error("CreateFile", code, error, size);
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        copy_bounded(error, "_open_osfhandle failed", size);
        CloseHandle(handle);
        return nullptr;
    }
    FILE *file = _fdopen(descriptor, "w+b");
    if (file == nullptr) {
        copy_bounded(error, "_fdopen failed", size);
        _close(descriptor);
    }
    return file;
}

// The password-file authenticator's file layer: the status query that a
// reload is decided on, and opening and reading the file itself. One back
// end per platform.
#ifndef PLUGINS_PASSFOLD_FILE_STATUS_H
#define PLUGINS_PASSFOLD_FILE_STATUS_H

#include <cstddef>
#include <cstdint>

// What a reload is decided on: which file the path names (its device and
// its number there: on POSIX st_dev and st_ino, on Windows the volume's
// serial number and the file index), its size in bytes, its last-
// modification time and the last change of its status (POSIX's ctime; 0 on
// Windows, which keeps no such time), each in seconds since the epoch and
// the nanoseconds within that second (0 where the platform keeps whole
// seconds only). A new file renamed over the old one is another file even
// with the same size and times, as after tar, cp -p or rsync -t.
struct FileStatus {
    uint64_t device;
    uint64_t identity;
    uint64_t size;
    int64_t seconds;
    int32_t nanoseconds;
    int64_t change_seconds;
    int32_t change_nanoseconds;
};

// Fills status and returns 0 when path names something that exists;
// returns -1 otherwise (no such file, an invalid path), with errno set,
// storing nothing. Two statuses are of the same file state when every
// field is equal.
int file_status(const char *path, FileStatus *status);

// A file opened by file_open_regular: the platform's descriptor or handle.
struct OpenedFile {
    intptr_t handle;
};

// Outcomes of file_open_regular.
enum FileOpenOutcome {
    file_opened,
    file_open_failed,  // errno says why
    file_not_regular,  // a FIFO, a device, a folder, a socket ...
};

// Opens path for reading without ever waiting on it (a FIFO without a
// writer, a device) and keeps it open only when it is a regular file:
// file_opened fills file and size (the open file's, not the path's);
// otherwise nothing is left open and file is untouched.
FileOpenOutcome file_open_regular(const char *path, OpenedFile *file, uint64_t *size);

// Reads up to size bytes of file into buffer. Returns the count read, 0 at
// the end of the file, or -1 with errno set.
int64_t file_read(OpenedFile file, void *buffer, size_t size);

// Closes a file that file_open_regular opened.
void file_close(OpenedFile file);

#endif

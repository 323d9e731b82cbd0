// The file-status query of the password-file authenticator, one back end
// per platform.
#ifndef PLUGINS_PASSFOLD_FILE_STATUS_H
#define PLUGINS_PASSFOLD_FILE_STATUS_H

#include <cstdint>

// What a reload is decided on: the last-modification time, in seconds since
// the epoch and the nanoseconds within that second (0 where the platform
// keeps whole seconds only), and the size in bytes.
struct FileStatus {
    int64_t seconds;
    int32_t nanoseconds;
    uint64_t size;
};

// Fills status and returns 0 when path names something that exists;
// returns -1 otherwise (no such file, an invalid path), with errno set,
// storing nothing.
int file_status(const char *path, FileStatus *status);

#endif

// The file-status query of the password-file authenticator, one back end
// per platform.
#ifndef PLUGINS_PASSFOLD_FILE_STATUS_H
#define PLUGINS_PASSFOLD_FILE_STATUS_H

#include <cstdint>

// Returns 1 and stores the file's last-modification time in whole seconds
// since the epoch when path names something that exists; 0 otherwise
// (no such file, an invalid path), storing nothing.
int file_modification_time(const char *path, int64_t *seconds);

#endif

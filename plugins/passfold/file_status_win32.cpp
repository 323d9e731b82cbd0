// File status on Windows: the last-write time of the file's attributes,
// turned from 100-ns intervals since 1601 into whole seconds since 1970.
#include "plugins/passfold/file_status.h"

#include <windows.h>

int file_modification_time(const char *path, int64_t *seconds)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    const int64_t intervals_per_second = 10000000;
    const int64_t intervals_to_1970 = 116444736000000000LL;
    int64_t intervals =
        (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Floor division, so a time before 1970 still counts whole seconds down.
    int64_t since_1970 = intervals - intervals_to_1970;
    int64_t whole = since_1970 / intervals_per_second;
    if (since_1970 % intervals_per_second < 0)
        whole--;
    *seconds = whole;
    return 1;
}

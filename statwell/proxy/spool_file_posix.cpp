// POSIX back end of the spool: a file made with mkstemp in TMPDIR when that
// is set (the C library's tmpfile ignores it), else tmpfile in the
// system's temporary folder; either way unlinked at once.
#include "statwell/proxy/spool_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"

namespace {

// Creates, opens and unlinks a spool in folder.
FILE *spool_in_folder(const char *folder, char *error, size_t size)
{
    char path[4096];
    path[0] = '\0';
    if (!append_format(path, sizeof path, "%s/statwell-spool-XXXXXX", folder)) {
        snprintf(error, size, "the folder in TMPDIR has too long a name");
        return nullptr;
    }
    int descriptor = mkstemp(path);
    if (descriptor < 0) {
        snprintf(error, size, "%s (TMPDIR=%s)", strerror(errno), folder);
        return nullptr;
    }
    unlink(path);
    FILE *file = fdopen(descriptor, "w+b");
    if (file == nullptr) {
        copy_bounded(error, strerror(errno), size);
        close(descriptor);
    }
    return file;
}

}  // namespace

FILE *spool_file_create(char *error, size_t size)
{
    const char *folder = getenv("TMPDIR");
    if (folder != nullptr && folder[0] != '\0')
        return spool_in_folder(folder, error, size);
    FILE *file = tmpfile();
    if (file == nullptr)
        copy_bounded(error, strerror(errno), size);
    return file;
}

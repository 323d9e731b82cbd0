// Creation of the spool that holds the proxy's whole reply while it is
// rendered: an anonymous temporary file, open for reading and writing, that
// disappears when it is closed or the process ends. One back end per
// platform; the POSIX one puts it in TMPDIR when that is set, the Windows
// one in the user's temporary folder.
#ifndef STATWELL_SPOOL_FILE_H
#define STATWELL_SPOOL_FILE_H

#include <cstddef>
#include <cstdio>

// Creates the spool and returns it, or returns null with the reason in
// error (size bytes, always terminated).
FILE *spool_file_create(char *error, size_t size);

#endif

// Reading a whole password file into one block, through the file layer.
#ifndef PLUGINS_PASSFOLD_FILE_CONTENTS_H
#define PLUGINS_PASSFOLD_FILE_CONTENTS_H

#include <cstddef>
#include <cstdint>

// Outcomes of read_file_contents.
enum FileContentsOutcome {
    contents_read,
    contents_failed,       // errno says why (EFBIG: limit bytes or more)
    contents_not_regular,  // not a regular file (a FIFO, a device, a folder)
};

// Reads the regular file at path as bytes (no line-end translation) into a
// new block with one spare byte after the contents, which the caller
// releases with xrelease; stores it at contents and its length at length.
// Never waits on a FIFO or device: anything but a regular file is refused
// unread. A file of limit bytes or more is not read either. On any outcome
// but contents_read, contents is null and length 0.
FileContentsOutcome read_file_contents(const char *path, uint64_t limit, char **contents, size_t *length);

#endif

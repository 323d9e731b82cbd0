// Reading a whole file into one block, with the standard library's files.
#ifndef PLUGINS_PASSFOLD_FILE_CONTENTS_H
#define PLUGINS_PASSFOLD_FILE_CONTENTS_H

#include <cstddef>
#include <cstdint>

// Reads the file at path as bytes (no line-end translation) into a new
// block with one spare byte after the contents, which the caller releases
// with xrelease; stores the length at length. size_hint, the size the file
// is expected to have, saves growing the block. Returns null, with errno
// set, when the file cannot be opened or read; a file of limit bytes or
// more is not read either (errno EFBIG).
char *read_file_contents(const char *path, uint64_t size_hint, uint64_t limit, size_t *length);

#endif

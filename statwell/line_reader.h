// Reading a file line by line through a large buffer of the caller's.
// Each line comes out exactly as fgets into a buffer of the same size
// would give it, at a fraction of the cost per line.
#ifndef STATWELL_LINE_READER_H
#define STATWELL_LINE_READER_H

#include <cstddef>
#include <cstdio>

struct LineReader {
    FILE *file;
    char *buffer;  // bytes read from the file and not yet handed out
    size_t size;   // the buffer's size
    size_t start;  // first byte not yet handed out
    size_t end;    // end of the bytes read
};

// Starts reading file from its current position through buffer.
void line_reader_start(LineReader *reader, FILE *file, char *buffer, size_t size);

// Copies the next line into line (size bytes, at least 2): at most size - 1
// bytes, up to and including the line feed when it fits, and a terminator;
// the rest of a longer line comes with the next calls. Returns the number
// of bytes copied, which counts a NUL byte of the file like any other;
// 0 at the end of the file or on a read error.
size_t line_reader_next(LineReader *reader, char *line, size_t size);

#endif

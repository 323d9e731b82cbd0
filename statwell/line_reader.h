// Reading a file line by line through a large buffer of the caller's.
// Each line comes out exactly as fgets into a buffer of the same size
// would give it, at a fraction of the cost per line: copied out, or taken
// in place in the reader's buffer.
#ifndef STATWELL_LINE_READER_H
#define STATWELL_LINE_READER_H

#include <cstddef>
#include <cstdio>

struct LineReader {
    FILE *file;
    char *buffer;      // bytes read from the file and not yet handed out
    size_t size;       // the buffer's size
    size_t start;      // first byte not yet handed out
    size_t end;        // end of the bytes read
    int at_end;        // the file has given all it holds
    size_t held_at;    // where line_reader_take put its terminator
    char held;         // the byte that the terminator stands on
    int holding;       // set while a terminator stands in the buffer
};

// Starts reading file from its current position through buffer.
void line_reader_start(LineReader *reader, FILE *file, char *buffer, size_t size);

// Copies the next line into line (size bytes, at least 2): at most size - 1
// bytes, up to and including the line feed when it fits, and a terminator;
// the rest of a longer line comes with the next calls. Returns the number
// of bytes copied, which counts a NUL byte of the file like any other;
// 0 at the end of the file or on a read error.
size_t line_reader_next(LineReader *reader, char *line, size_t size);

// The next line as line_reader_next would copy it into limit bytes, but in
// place: terminated in the reader's buffer, valid until the next call, with
// its length (NUL bytes counted) in *length. Null at the end of the file or
// on a read error. The reader's buffer must be larger than limit; only a
// line that runs past the bytes read so far is moved, to the buffer's start.
const char *line_reader_take(LineReader *reader, size_t limit, size_t *length);

#endif

// Reading a file line by line through a large buffer of the caller's.
// Each line comes out exactly as fgets into a buffer of the same size
// would give it, at a fraction of the cost per line. There is one way
// through the buffer, the view in place; line_reader_next copies a view's
// line out for a caller that changes it.
#ifndef STATWELL_LINE_READER_H
#define STATWELL_LINE_READER_H

#include <cstddef>
#include <cstdio>

struct LineReader {
    FILE *file;
    char *buffer;    // bytes read from the file and not yet handed out
    size_t size;     // the buffer's size
    size_t start;    // first byte not yet handed out
    size_t end;      // end of the bytes read
    int at_end;      // the file has given all it holds, or a read failed
    int failed;      // a read of the file failed: the end came early
    size_t held_at;  // where the line handed out in place is terminated
    char held;       // the byte that the terminator stands on
    int holding;     // set while a terminator stands in the buffer
    unsigned long long may_take;  // bytes the reader may still take from the file
};

// Starts reading file from its current position through buffer.
void line_reader_start(LineReader *reader, FILE *file, char *buffer, size_t size);

// Starts handing out the first held bytes of buffer (size bytes, more
// than held and more than any line's limit), without a file: the reply
// that fitted the buffer whole.
void line_reader_start_held(LineReader *reader, char *buffer, size_t size, size_t held);

// Whether a read of the reader's file failed, so that the lines it gave
// end before the file's end.
inline int line_reader_failed(const LineReader *reader)
{
    return reader->failed;
}

// Puts back the byte that the last view's terminator stands on, so the
// buffer holds what was read into it again (for held bytes read anew).
void line_reader_give_back(LineReader *reader);

// Ends the reader's file after its next bytes bytes (from where it was
// started), as if the file stopped there. Call it before the first line.
void line_reader_limit(LineReader *reader, unsigned long long bytes);

// Copies the next line into line (size bytes, at least 2 and less than the
// reader's buffer): at most size - 1 bytes, up to and including the line
// feed when it fits, and a terminator; the rest of a longer line comes with
// the next calls. Returns the number of bytes copied, which counts a NUL
// byte of the file like any other; 0 at the end of the file or on a read
// error.
size_t line_reader_next(LineReader *reader, char *line, size_t size);

// The bytes from the next line's start on, in place, as many as a line of
// limit bytes can hold (limit - 1) or all that are left, with a terminator
// after them that stands until the next call. Their count goes to
// *available; null at the end of the file or on a read error. The caller
// finds the line's end itself, in the same pass as it reads the line, and
// line_reader_skip then hands out the line's length of them. The reader's
// buffer must be larger than limit; only the last few bytes of a buffer's
// worth are moved, to the buffer's start. Inline, since it runs once per
// line: as long as a whole line's worth is in the buffer, it only moves the
// terminator; line_reader_view_refilled does the rest.
const char *line_reader_view_refilled(LineReader *reader, size_t limit, size_t *available);
inline const char *line_reader_view(LineReader *reader, size_t limit, size_t *available)
{
    size_t most = limit - 1;
    // Reads leave the buffer's last byte free, so a whole line's worth ends
    // inside the buffer, with room for the terminator.
    if (reader->end - reader->start < most)
        return line_reader_view_refilled(reader, limit, available);
    if (reader->holding)
        reader->buffer[reader->held_at] = reader->held;
    char *view = reader->buffer + reader->start;
    reader->held_at = reader->start + most;
    reader->held = view[most];
    reader->holding = 1;
    view[most] = '\0';
    *available = most;
    return view;
}

// Hands out the first length bytes of the last view as a line.
inline void line_reader_skip(LineReader *reader, size_t length)
{
    reader->start += length;
}

#endif

/*
 * Hands out a file's lines from one large buffer, either copied out or in place. Both ways consume
 * the bytes between start and end and read more when those run short. A line given in place needs
 * a terminator where unread data may lie, so the byte there is saved first, and the next call puts
 * it back before it reads or moves the buffer.
 */
#include "statwell/line_reader.h"

#include <cstring>

void line_reader_start(LineReader *reader, FILE *file, char *buffer, size_t size)
{
    reader->file = file;
    reader->buffer = buffer;
    reader->size = size;
    reader->start = 0;
    reader->end = 0;
    reader->at_end = 0;
    reader->held_at = 0;
    reader->held = '\0';
    reader->holding = 0;
}

// Puts back the byte that the last taken line's terminator covers.
static void give_back(LineReader *reader)
{
    if (reader->holding) {
        reader->buffer[reader->held_at] = reader->held;
        reader->holding = 0;
    }
}

size_t line_reader_next(LineReader *reader, char *line, size_t size)
{
    give_back(reader);
    size_t length = 0;
    // With size 4, the bytes abcdef and a line feed come out over three calls: abc, def, then the
    // line feed alone.
    while (length + 1 < size) {
        if (reader->start == reader->end) {
            reader->start = 0;
            reader->end = fread(reader->buffer, 1, reader->size, reader->file);
            if (reader->end == 0)
                break;
        }
        const char *from = reader->buffer + reader->start;
        size_t take = reader->end - reader->start;
        if (take > size - 1 - length)
            take = size - 1 - length;
        const char *line_feed = static_cast<const char *>(memchr(from, '\n', take));
        if (line_feed != nullptr)
            take = static_cast<size_t>(line_feed - from) + 1;
        memcpy(line + length, from, take);
        length += take;
        reader->start += take;
        if (line_feed != nullptr)
            break;
    }
    line[length] = '\0';
    return length;
}

// Puts a terminator at offset at of the buffer, keeping the byte under it.
static void hold(LineReader *reader, size_t at)
{
    reader->held_at = at;
    reader->held = reader->buffer[at];
    reader->holding = 1;
    reader->buffer[at] = '\0';
}

const char *line_reader_view_refilled(LineReader *reader, size_t limit, size_t *available)
{
    give_back(reader);
    size_t most = limit - 1;
    // Fewer bytes than a line may hold are moved to the buffer's start, and
    // the buffer is filled behind them, leaving one byte for the terminator.
    while (reader->end - reader->start < most && !reader->at_end) {
        size_t left = reader->end - reader->start;
        memmove(reader->buffer, reader->buffer + reader->start, left);
        reader->start = 0;
        reader->end = left;
        // left is below limit - 1 and the buffer is larger than limit, so the count asked for is
        // never zero and a result of 0 means the end of the file or a read error.
        size_t got = fread(reader->buffer + left, 1, reader->size - 1 - left, reader->file);
        if (got == 0)
            reader->at_end = 1;
        reader->end += got;
    }
    size_t left = reader->end - reader->start;
    if (left == 0)
        return nullptr;
    *available = left < most ? left : most;
    // The terminator would land one past the buffer. As available is below size, start is above 0
    // here, so the move frees room for it.
    if (reader->start + *available == reader->size) {
        // Only after line_reader_next, whose reads fill the whole buffer.
        memmove(reader->buffer, reader->buffer + reader->start, left);
        reader->start = 0;
        reader->end = left;
    }
    hold(reader, reader->start + *available);
    return reader->buffer + reader->start;
}

const char *line_reader_take(LineReader *reader, size_t limit, size_t *length)
{
    size_t available = 0;
    const char *line = line_reader_view(reader, limit, &available);
    if (line == nullptr)
        return nullptr;
    const char *line_feed = static_cast<const char *>(memchr(line, '\n', available));
    *length = line_feed ? static_cast<size_t>(line_feed - line) + 1 : available;
    // Only one byte can be held, so the view's terminator is lifted before the line's own is set.
    // With ab, a line feed and cd at offset 0, it goes from offset 5 to offset 3, over the c.
    give_back(reader);
    hold(reader, reader->start + *length);
    line_reader_skip(reader, *length);
    return line;
}

/*
 * Moves a file's bytes through the caller's buffer and hands them out in place, with start and end
 * marking what is still to come. A view overwrites one byte with a terminator, and that byte must
 * be back before the buffer is moved or viewed again. The inline line_reader_view turns to the
 * refill here when less than a line's worth is buffered, and line_reader_next copies out of such a
 * view.
 */
#include "statwell/reply/line_reader.h"

#include <cstring>

void line_reader_start(LineReader *reader, FILE *file, char *buffer, size_t size)
{
    reader->file = file;
    reader->buffer = buffer;
    reader->size = size;
    reader->start = 0;
    reader->end = 0;
    reader->at_end = 0;
    reader->failed = 0;
    reader->held_at = 0;
    reader->held = '\0';
    reader->holding = 0;
    reader->may_take = ~0ULL;
}

void line_reader_start_held(LineReader *reader, char *buffer, size_t size, size_t held)
{
    line_reader_start(reader, nullptr, buffer, size);
    reader->end = held;
    reader->at_end = 1;
    // With at_end set, the refill loop never runs, so the null file is never read.
    reader->may_take = 0;
}

void line_reader_give_back(LineReader *reader)
{
    if (reader->holding) {
        reader->buffer[reader->held_at] = reader->held;
        reader->holding = 0;
    }
}

void line_reader_limit(LineReader *reader, unsigned long long bytes)
{
    reader->may_take = bytes;
}

namespace {

// Puts a terminator at offset at of the buffer, keeping the byte under it.
void hold(LineReader *reader, size_t at)
{
    reader->held_at = at;
    reader->held = reader->buffer[at];
    reader->holding = 1;
    reader->buffer[at] = '\0';
}

}  // namespace

const char *line_reader_view_refilled(LineReader *reader, size_t limit, size_t *available)
{
    // Before the move below, or the terminator would travel along as data and held_at would point
    // at the wrong place.
    line_reader_give_back(reader);
    size_t most = limit - 1;
    // Fewer bytes than a line may hold are moved to the buffer's start, and
    // the buffer is filled behind them, leaving one byte for the terminator.
    while (reader->end - reader->start < most && !reader->at_end) {
        size_t left = reader->end - reader->start;
        memmove(reader->buffer, reader->buffer + reader->start, left);
        reader->start = 0;
        reader->end = left;
        // With a buffer of 8192 and 100 bytes left over, room is 8091.
        size_t room = reader->size - 1 - left;
        if (room > reader->may_take)
            room = static_cast<size_t>(reader->may_take);
        size_t got = room > 0 ? fread(reader->buffer + left, 1, room, reader->file) : 0;
        if (got == 0) {
            reader->at_end = 1;
            // A spent limit makes room 0 and ends the input without counting as a failure.
            reader->failed = room > 0 && ferror(reader->file);
        }
        reader->end += got;
        reader->may_take -= got;
    }
    size_t left = reader->end - reader->start;
    if (left == 0)
        return nullptr;
    *available = left < most ? left : most;
    hold(reader, reader->start + *available);  // end < size: a read leaves its last byte
    return reader->buffer + reader->start;
}

size_t line_reader_next(LineReader *reader, char *line, size_t size)
{
    size_t available = 0;
    const char *view = line_reader_view(reader, size, &available);
    if (view == nullptr) {
        line[0] = '\0';
        return 0;
    }
    const char *line_feed = static_cast<const char *>(memchr(view, '\n', available));
    // For "one\ntwo" the first call takes 4 bytes, the second finds no line feed and takes the
    // remaining 3.
    size_t length = line_feed ? static_cast<size_t>(line_feed - view) + 1 : available;
    memcpy(line, view, length);
    line[length] = '\0';
    line_reader_skip(reader, length);
    return length;
}

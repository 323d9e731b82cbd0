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

const char *line_reader_take(LineReader *reader, size_t limit, size_t *length)
{
    give_back(reader);
    for (;;) {
        size_t available = reader->end - reader->start;
        size_t most = limit - 1;
        const char *from = reader->buffer + reader->start;
        size_t taken = 0;
        const char *line_feed = static_cast<const char *>(memchr(from, '\n', available < most ? available : most));
        if (line_feed != nullptr)
            taken = static_cast<size_t>(line_feed - from) + 1;
        else if (available >= most)
            taken = most;
        else if (reader->at_end)
            taken = available;
        // A line is handed out when it is whole and a byte of the buffer
        // follows it for the terminator.
        if ((taken > 0 || reader->at_end) && reader->start + taken < reader->size) {
            if (taken == 0)
                return nullptr;
            char *line = reader->buffer + reader->start;
            reader->start += taken;
            reader->held_at = reader->start;
            reader->held = line[taken];
            reader->holding = 1;
            line[taken] = '\0';
            *length = taken;
            return line;
        }
        // Move the start of the line to the buffer's start and read on.
        memmove(reader->buffer, from, available);
        reader->start = 0;
        reader->end = available;
        size_t got = fread(reader->buffer + available, 1, reader->size - 1 - available, reader->file);
        if (got == 0)
            reader->at_end = 1;
        reader->end += got;
    }
}

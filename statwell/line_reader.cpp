#include "statwell/line_reader.h"

#include <cstring>

void line_reader_start(LineReader *reader, FILE *file, char *buffer, size_t size)
{
    reader->file = file;
    reader->buffer = buffer;
    reader->size = size;
    reader->start = 0;
    reader->end = 0;
}

size_t line_reader_next(LineReader *reader, char *line, size_t size)
{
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

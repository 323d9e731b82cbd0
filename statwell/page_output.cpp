#include "statwell/page_output.h"

#include <cstdio>
#include <cstring>

#include "statwell/standard_output.h"

// Pipes are enlarged to this where the system allows, and no write is
// larger; the buffer holds one such write and one more room.
enum { largest_write = 1 << 20 };

static char output_buffer[largest_write + page_output_largest_room];
static size_t output_used = 0;
static size_t write_size = 0;  // 0 until the first write asks standard output

char *page_output_room(size_t)
{
    // output_used stays below largest_write (page_output_add), so the room
    // of page_output_largest_room always fits.
    return output_buffer + output_used;
}

// Writes the first length bytes of the buffer, after whatever stdout holds.
static void write_out(const char *bytes, size_t length)
{
    fflush(stdout);
    (void)standard_output_write(bytes, length);
}

void page_output_add(size_t length)
{
    output_used += length;
    if (write_size == 0)
        write_size = standard_output_write_size(largest_write);
    if (output_used < write_size)
        return;
    size_t written = 0;
    while (output_used - written >= write_size) {
        write_out(output_buffer + written, write_size);
        written += write_size;
    }
    memmove(output_buffer, output_buffer + written, output_used - written);
    output_used -= written;
}

void page_output_flush(void)
{
    if (output_used > 0)
        write_out(output_buffer, output_used);
    output_used = 0;
}

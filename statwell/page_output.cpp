/*
 * Drains the shared page buffer to standard output: whole pieces while the page grows, then the
 * remainder at the flush.
 */
#include "statwell/page_output.h"

#include <cstdio>
#include <cstring>

#include "statwell/standard_output.h"

PageOutput page_output;

// Writes length bytes of the buffer, after whatever stdout holds.
static void write_out(const char *bytes, size_t length)
{
    // Header lines printed through stdio must leave before the body, which bypasses stdio.
    fflush(stdout);
    (void)standard_output_write(bytes, length);
}

void page_output_write_pieces(void)
{
    if (page_output.write_size == 0) {
        page_output.write_size = standard_output_write_size(page_output_largest_write);
        if (page_output.used < page_output.write_size)
            return;
    }
    size_t written = 0;
    // With a write size of 4096 and 10000 bytes used, two pieces leave and 1808 bytes stay.
    while (page_output.used - written >= page_output.write_size) {
        write_out(page_output.buffer + written, page_output.write_size);
        written += page_output.write_size;
    }
    memmove(page_output.buffer, page_output.buffer + written, page_output.used - written);
    page_output.used -= written;
}

void page_output_flush(void)
{
    if (page_output.used > 0)
        write_out(page_output.buffer, page_output.used);
    page_output.used = 0;
}

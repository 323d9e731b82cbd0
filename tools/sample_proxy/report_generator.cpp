#include "report_generator.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned rows_per_block = 300;

unsigned long next_number(ReportGenerator *generator) {
    generator->seed = generator->seed * 1103515245UL + 12345UL;
    return (generator->seed >> 8) & 0xFFFFFF;
}

// Makes the next line of the report in generator->line.
void make_line(ReportGenerator *generator) {
    char *line = generator->line;
    size_t size = sizeof generator->line;
    unsigned row = generator->row;
    int length;
    if (row == 0) {
        length = snprintf(line, size, "Store block %lu: objects by size and use\n", generator->block);
    } else if (row == 1) {
        length = snprintf(line, size, "Object\tSize\t\tUse\t\tAge\n");
    } else if (row == 2) {
        length = snprintf(line, size, "Key\tbytes\tblocks\trefs\thit ratio\tseconds\n");
    } else {
        unsigned long bytes = next_number(generator) % 4000000;
        unsigned long refs = next_number(generator) % 500;
        unsigned long hits = next_number(generator) % 1000;
        unsigned long age = next_number(generator) % 86400;
        length = snprintf(line, size, "obj%05lu.%03u\t%lu\t%lu\t%lu\t%lu.%lu\t%lu\n", generator->block, row,
                          bytes, (bytes + 4095) / 4096, refs, hits / 10, hits % 10, age);
    }
    generator->line_length = length > 0 ? static_cast<size_t>(length) : 0;
    generator->line_offset = 0;
    if (++generator->row == rows_per_block + 3) {
        generator->row = 0;
        ++generator->block;
    }
    // The last line is cut to the size asked for and kept a whole line: a
    // run of dots and its line feed.
    if (generator->line_length > generator->bytes_left) {
        size_t left = static_cast<size_t>(generator->bytes_left);
        memset(line, '.', left);
        if (left > 0) line[left - 1] = '\n';
        generator->line_length = left;
    }
}

} // namespace

void report_generator_start(ReportGenerator *generator, unsigned long long total) {
    memset(generator, 0, sizeof *generator);
    generator->bytes_left = total;
    generator->block = 1;
    generator->seed = 20261222UL;
}

size_t report_generator_fill(ReportGenerator *generator, char *buffer, size_t size) {
    size_t filled = 0;
    while (filled < size && generator->bytes_left > 0) {
        if (generator->line_offset == generator->line_length) make_line(generator);
        size_t take = generator->line_length - generator->line_offset;
        if (take > size - filled) take = size - filled;
        memcpy(buffer + filled, generator->line + generator->line_offset, take);
        generator->line_offset += take;
        generator->bytes_left -= take;
        filled += take;
    }
    return filled;
}

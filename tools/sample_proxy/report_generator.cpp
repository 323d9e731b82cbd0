#include "report_generator.h"

#include <cstdio>
#include <cstring>

namespace {

const unsigned rows_per_block = 300;
const int number_width = 7;  // block numbers are written with 7 digits

unsigned long next_number(unsigned long *seed)
{
    *seed = *seed * 1103515245UL + 12345UL;
    return (*seed >> 8) & 0xFFFFFF;
}

// Appends one line to the block; when marked, the block number's digits
// begin at the given position within the line.
void add_line(ReportGenerator *generator, const char *line, int number_at)
{
    if (number_at >= 0)
        generator->number_spots.push_back(generator->block.size() + number_at);
    generator->block += line;
    generator->line_starts.push_back(generator->block.size());
}

// Formats the first block; its number digits are filled in by set_number.
void make_block(ReportGenerator *generator)
{
    char line[160];
    unsigned long seed = 20261222UL;
    generator->line_starts.push_back(0);
    add_line(generator, "Store block 0000000: objects by size and use\n", 12);
    add_line(generator, "Object\tSize\t\tUse\t\tAge\n", -1);
    add_line(generator, "Key\tbytes\tblocks\trefs\thit ratio\tseconds\n", -1);
    for (unsigned row = 1; row <= rows_per_block; ++row) {
        unsigned long bytes = next_number(&seed) % 4000000;
        unsigned long refs = next_number(&seed) % 500;
        unsigned long hits = next_number(&seed) % 1000;
        unsigned long age = next_number(&seed) % 86400;
        snprintf(line, sizeof line, "obj0000000.%03u\t%lu\t%lu\t%lu\t%lu.%lu\t%lu\n", row, bytes, (bytes + 4095) / 4096,
                 refs, hits / 10, hits % 10, age);
        add_line(generator, line, 3);
    }
}

void set_number(ReportGenerator *generator, unsigned long number)
{
    char digits[32];
    snprintf(digits, sizeof digits, "%0*lu", number_width, number % 10000000UL);
    for (size_t spot : generator->number_spots)
        memcpy(&generator->block[spot], digits, number_width);
}

// Moves to the next line of the report; the last one is cut to the bytes
// left and kept a whole line: a run of dots and its line feed.
void next_line(ReportGenerator *generator)
{
    if (generator->next_line + 1 == generator->line_starts.size()) {
        set_number(generator, ++generator->block_number);
        generator->next_line = 0;
    }
    size_t start = generator->line_starts[generator->next_line];
    size_t length = generator->line_starts[generator->next_line + 1] - start;
    ++generator->next_line;
    generator->current = generator->block.data() + start;
    generator->current_length = length;
    generator->current_offset = 0;
    if (length > generator->bytes_left) {
        generator->tail.assign(static_cast<size_t>(generator->bytes_left), '.');
        generator->tail.back() = '\n';
        generator->current = generator->tail.data();
        generator->current_length = generator->tail.size();
    }
}

}  // namespace

void report_generator_start(ReportGenerator *generator, unsigned long long total)
{
    *generator = ReportGenerator();
    generator->bytes_left = total;
    make_block(generator);
    generator->block_number = 1;
    set_number(generator, 1);
    generator->current = nullptr;
    generator->current_length = 0;
    generator->current_offset = 0;
}

size_t report_generator_fill(ReportGenerator *generator, char *buffer, size_t size)
{
    size_t filled = 0;
    while (filled < size && generator->bytes_left > 0) {
        if (generator->current_offset == generator->current_length)
            next_line(generator);
        size_t take = generator->current_length - generator->current_offset;
        if (take > size - filled)
            take = size - filled;
        memcpy(buffer + filled, generator->current + generator->current_offset, take);
        generator->current_offset += take;
        generator->bytes_left -= take;
        filled += take;
    }
    return filled;
}

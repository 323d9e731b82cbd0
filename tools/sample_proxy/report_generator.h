// A table-heavy report of an exact size, made line by line so that a report
// of any size is streamed without being held in memory. The same size always
// gives the same bytes: blocks of one text line, two header rows (the first
// with column spans) and a few hundred data rows of names and numbers.
#ifndef SAMPLE_PROXY_REPORT_GENERATOR_H
#define SAMPLE_PROXY_REPORT_GENERATOR_H

#include <cstddef>

struct ReportGenerator {
    unsigned long long bytes_left; // still to be produced
    unsigned long block;           // current block, from 1
    unsigned row;                  // line within the block
    unsigned long seed;            // state of the number sequence
    char line[160];                // the line being handed out
    size_t line_length;
    size_t line_offset;            // bytes of line already handed out
};

// Starts a report of exactly total bytes.
void report_generator_start(ReportGenerator *generator, unsigned long long total);

// Fills buffer with the next bytes of the report, at most size; returns how
// many, 0 once the report is complete.
size_t report_generator_fill(ReportGenerator *generator, char *buffer, size_t size);

#endif

// A table-heavy report of an exact size, handed out piece by piece so that a
// report of any size is streamed without being held in memory. The same size
// always gives the same bytes: blocks of one text line, two header rows (the
// first with column spans) and 300 data rows of names and numbers. One block
// is formatted once; later blocks are copies with their block number put in.
#ifndef SAMPLE_PROXY_REPORT_GENERATOR_H
#define SAMPLE_PROXY_REPORT_GENERATOR_H

#include <cstddef>
#include <string>
#include <vector>

struct ReportGenerator {
    unsigned long long bytes_left;     // still to be produced
    std::string block;                 // the current block's text
    std::vector<size_t> line_starts;   // where each line of block begins, and its end
    std::vector<size_t> number_spots;  // where the block number's digits stand
    unsigned long block_number;        // from 1
    size_t next_line;                  // index of the next line of block
    std::string tail;                  // the report's last line, cut to size
    const char *current;               // the line being handed out
    size_t current_length;
    size_t current_offset;  // bytes of it already handed out
};

// Starts a report of exactly total bytes.
void report_generator_start(ReportGenerator *generator, unsigned long long total);

// Fills buffer with the next bytes of the report, at most size; returns how
// many, 0 once the report is complete.
size_t report_generator_fill(ReportGenerator *generator, char *buffer, size_t size);

#endif

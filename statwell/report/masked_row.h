// The fast tier's finder of a row's cells, the shadow of report_cell_read
// (report_cells.h) for the most common row. Where the target classes
// sixteen bytes at once (byte_masks.h), a data row of an open table that
// ends within the masks' width, and whose bytes hold no white space but
// its tabs, no special byte and no two adjacent tabs, has its stops and
// its cells' classes found in the masks. Each cell it gives is the one
// report_cell_read gives for it, field for field: it spans one column,
// needs no trimming, and is numeric unless a byte of it is not. Every
// other line is left to the plain rules. The HTML page
// (report_walk.h's fast tier) and the exports both read
// such rows through it.
#ifndef STATWELL_MASKED_ROW_H
#define STATWELL_MASKED_ROW_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "statwell/report/byte_masks.h"
#include "statwell/report/report_cells.h"

// Whether the line at text (available bytes, terminated) is such a row in
// the table's state, with masks set to its bytes' classes when it is.
// Only a data row of an open table: a first row or one after a header row
// may be a header row, which the plain rules decide.
__attribute__((always_inline)) inline int masked_row_found(const char *text, size_t available, const ReportTable *table,
                                                           ByteMasks *masks)
{
    if (!byte_masks_quick || text[0] == '\t' || available + 1 < byte_masks_width || table->rows == 0 ||
        table->header_continues)
        return 0;
    byte_masks(reinterpret_cast<const unsigned char *>(text), masks);
    // A row end among the bytes classed, a first cell that stops at a tab,
    // and none of the bytes that would ask for trimming, escaping or a
    // span up to the row's end.
    uint64_t stops = masks->tab | masks->row_end;
    uint64_t first_end = masks->row_end & (~masks->row_end + 1);
    uint64_t row = first_end | (first_end - 1);
    uint64_t adjacent_tabs = masks->tab << 1 & stops;
    return masks->row_end != 0 && (masks->tab & stops & (~stops + 1)) != 0 &&
           ((masks->blank | masks->special | adjacent_tabs) & row) == 0;
}

// Reads the cell of a row that masked_row_found took, the one that begins
// at offset next of text (0 for the first), into cell; returns the offset
// of the cell after it, where masked_row_ended tells whether the row goes
// on.
__attribute__((always_inline)) inline unsigned int masked_row_cell(const char *text, const ByteMasks *masks,
                                                                   unsigned int next, ReportCell *cell)
{
    const uint64_t from = ~uint64_t{0} << next;
    unsigned int stop = static_cast<unsigned int>(__builtin_ctzll((masks->tab | masks->row_end) & from));
    cell->text = text + next;
    cell->length = stop - next;
    cell->stop = text + stop;
    cell->seen =
        (masks->not_numeric & from & ((uint64_t{1} << stop) - 1)) != 0 ? static_cast<unsigned int>(not_numeric) : 0u;
    cell->span = 1;
    next = stop + static_cast<unsigned int>(masks->tab >> stop & 1);
    cell->next = text + next;
    return next;
}

// Whether the cell before offset next, which masked_row_cell gave, is the
// row's last (report_row_ended).
inline int masked_row_ended(const ByteMasks *masks, unsigned int next)
{
    return static_cast<int>(masks->row_end >> next & 1);
}

// The stops of a row that masked_row_found took as bits, its tabs and its
// end: each cell's text lies between one stop and the next. For a writer
// that puts the row whole.
inline uint64_t masked_row_stops(const ByteMasks *masks)
{
    uint64_t end = masks->row_end & (~masks->row_end + 1);
    return (masks->tab & (end - 1)) | end;
}

// Copies the text of such a row's cell, from offset start to its stop, to
// out: a short one by one move of byte_masks_step bytes, which the masks'
// view holds and which may write past what it counts. Returns the length.
inline size_t masked_row_copy_cell(char *out, const char *line, unsigned int start, unsigned int stop)
{
    size_t length = stop - start;
    if (length <= byte_masks_step && start + byte_masks_step <= byte_masks_width)
        memcpy(out, line + start, byte_masks_step);
    else
        memcpy(out, line + start, length);
    return length;
}

// The length of the line of a row that masked_row_found took, as
// report_row_line_length gives it for the row's last cell.
inline size_t masked_row_line_length(const char *text, size_t available, const ByteMasks *masks)
{
    size_t end = static_cast<size_t>(__builtin_ctzll(masks->row_end));
    return text[end] == '\n' ? end + 1 : report_line_length(text, available, end);
}

#endif

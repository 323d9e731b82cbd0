// The report renderer's fast tier. Where the target classes sixteen bytes
// at once (byte_masks.h), a data row of an open table that ends within the
// masks' width, and whose bytes hold no white space but its tabs, no
// special byte and no two adjacent tabs (by far the most common row), has
// its stops and its cells' classes found in the masks; the plain writer
// then writes it (report_rows.h). Every other line takes the plain way.
#include <cstdint>

#include "statwell/byte_masks.h"
#include "statwell/render_report.h"
#include "statwell/report_cells.h"
#include "statwell/report_rows.h"

namespace {

// Whether masks, taken at a line's start, show such a row: a row end among
// the bytes classed, a first cell that stops at a tab, and none of the
// bytes that would ask for trimming, escaping or a span up to the row's
// end.
inline int is_plain_short_row(const ByteMasks *masks)
{
    uint64_t stops = masks->tab | masks->row_end;
    uint64_t first_end = masks->row_end & (~masks->row_end + 1);
    uint64_t row = first_end | (first_end - 1);
    uint64_t adjacent_tabs = masks->tab << 1 & stops;
    return masks->row_end != 0 && (masks->tab & stops & (~stops + 1)) != 0 &&
           ((masks->blank | masks->special | adjacent_tabs) & row) == 0;
}

// Adds the row at text (available bytes, terminated) that masks show to be
// a plain short row; returns the line's length. Each cell spans one column
// and needs neither trimming nor escaping; its text is numeric unless a
// byte of it is not.
size_t render_plain_short_row(const char *text, size_t available, const ByteMasks *classed)
{
    const ByteMasks masks = *classed;  // held in registers
    const uint64_t stops = masks.tab | masks.row_end;
    ReportRow opened;
    report_row_open(&opened, text, available);
    // A copy whose address is never taken, so that the writes of the
    // row's bytes need not be taken for writes of its fields.
    ReportRow row = opened;
    row.header = 0;  // as report_row_open found: a row of an open table after a data row
    ReportCell cell;
    cell.span = 1;
    unsigned int next = 0;
    for (;;) {
        unsigned int stop = static_cast<unsigned int>(__builtin_ctzll(stops & (~uint64_t{0} << next)));
        uint64_t bits = (~uint64_t{0} << next) & ((uint64_t{1} << stop) - 1);
        cell.text = text + next;
        cell.length = stop - next;
        cell.stop = text + stop;
        cell.seen = (masks.not_numeric & bits) != 0 ? static_cast<unsigned int>(not_numeric) : 0u;
        next = stop + static_cast<unsigned int>(masks.tab >> stop & 1);
        cell.next = text + next;
        report_row_add(&row, &cell);
        if (masks.row_end >> next & 1)
            break;
    }
    opened = row;
    ReportCell last = cell;  // so that cell never leaves registers
    return report_row_close(&opened, text, available, &last);
}

}  // namespace

size_t render_report_next(const char *text, size_t available)
{
    // Only a data row of an open table: a first row or one after a header
    // row may be a header row, which the plain way decides.
    if (byte_masks_quick && text[0] != '\t' && available + 1 >= byte_masks_width && report_table.rows != 0 &&
        !report_table.header_continues) {
        ByteMasks masks;
        byte_masks(reinterpret_cast<const unsigned char *>(text), &masks);
        if (is_plain_short_row(&masks))
            return render_plain_short_row(text, available, &masks);
    }
    return render_report_next_plain(text, available);
}

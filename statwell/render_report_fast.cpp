// The report renderer's fast tier. Where the target classes sixteen bytes
// at once (byte_masks.h), a table row that ends within the masks' width
// has its stops, its spans and its cells' byte classes found in the masks;
// the plain rules then trim each cell (report_cells.h) and write the row
// (report_rows.h). Every other line takes the plain way.
#include <cstdint>

#include "statwell/byte_masks.h"
#include "statwell/render_report.h"
#include "statwell/report_cells.h"
#include "statwell/report_rows.h"

// The bits of the bytes from first up to before end (both at most 63).
static inline uint64_t bits_between(unsigned int first, unsigned int end)
{
    return (~uint64_t{0} << first) & ((uint64_t{1} << end) - 1);
}

// The byte classes of the bytes that bits mark, together.
static inline unsigned int classes_of(const ByteMasks *masks, uint64_t bits)
{
    unsigned int classes = (masks->blank & bits) != 0 ? static_cast<unsigned int>(blank) : 0u;
    classes |= (masks->not_numeric & bits) != 0 ? static_cast<unsigned int>(not_numeric) : 0u;
    classes |= (masks->special & bits) != 0 ? static_cast<unsigned int>(special) : 0u;
    return classes;
}

// Whether masks, taken at a line's start, show a row within their width:
// a row end among the bytes classed, and a first cell that stops at a tab.
static inline int is_short_row(const ByteMasks *masks)
{
    uint64_t stops = masks->tab | masks->row_end;
    return masks->row_end != 0 && (masks->tab & stops & (~stops + 1)) != 0;
}

// Adds the cells of the row at text that masks show within their width
// to row, and sets *last to its last cell. With plain set, the caller has
// found the row a data row whose bytes hold no white space but its tabs,
// no special byte and no two adjacent tabs: every cell then spans one
// column and needs neither trimming nor escaping, and with plain a
// constant the compiler drops those steps from the loop.
__attribute__((always_inline)) static inline void add_short_cells(ReportRow *row, const char *text,
                                                                  const ByteMasks *masks, int plain, ReportCell *last)
{
    const uint64_t stops = masks->tab | masks->row_end;
    ReportCell cell;
    unsigned int next = 0;
    for (;;) {
        unsigned int stop = static_cast<unsigned int>(__builtin_ctzll(stops & (~uint64_t{0} << next)));
        uint64_t bits = bits_between(next, stop);
        cell.text = text + next;
        cell.length = stop - next;
        cell.stop = text + stop;
        cell.span = 1;
        next = stop;
        if (masks->tab >> stop & 1) {
            if (!plain)
                cell.span = static_cast<unsigned int>(__builtin_ctzll(~(masks->tab >> stop)));
            next = stop + cell.span;
        }
        cell.next = text + next;
        if (plain) {
            cell.seen = (masks->not_numeric & bits) != 0 ? static_cast<unsigned int>(not_numeric) : 0u;
        } else {
            cell.seen = classes_of(masks, bits);
            report_cell_settle(&cell);
        }
        report_row_add(row, &cell);
        if (masks->row_end >> next & 1)
            break;
    }
    *last = cell;
}

// Adds the table row at text (available bytes, terminated) that masks
// show within their width; returns the line's length.
static size_t render_short_row(const char *text, size_t available, const ByteMasks *classed)
{
    const ByteMasks masks = *classed;  // held in registers
    ReportRow opened;
    report_row_open(&opened, text, available);
    // A copy whose address is never taken, so that the writes of the
    // row's bytes need not be taken for writes of its fields.
    ReportRow row = opened;
    ReportCell last;
    uint64_t first_end = masks.row_end & (~masks.row_end + 1);
    uint64_t row_bits = first_end | (first_end - 1);
    if (!row.header && ((masks.blank | masks.special | (masks.tab << 1 & (masks.tab | masks.row_end))) & row_bits) == 0) {
        row.header = 0;
        add_short_cells(&row, text, &masks, 1, &last);
    } else {
        add_short_cells(&row, text, &masks, 0, &last);
    }
    opened = row;
    return report_row_close(&opened, text, available, &last);
}

size_t render_report_next(const char *text, size_t available)
{
    if (byte_masks_quick && text[0] != '\t' && available + 1 >= byte_masks_width) {
        ByteMasks masks;
        byte_masks(reinterpret_cast<const unsigned char *>(text), &masks);
        if (is_short_row(&masks))
            return render_short_row(text, available, &masks);
    }
    return render_report_next_plain(text, available);
}

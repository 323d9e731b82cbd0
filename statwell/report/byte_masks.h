// The byte classes (byte_classes.h) of a short stretch of a line as bit
// masks, bit i for byte i, so that a row's stops, and the classes of the
// bytes between them, are found by a few bit operations instead of a
// lookup per byte (the walk's fast tier, report_walk.h). With SSE2, which the
// compiler announces by its own macro, sixteen bytes are classed at once;
// elsewhere a plain loop gives the same masks.
#ifndef STATWELL_BYTE_MASKS_H
#define STATWELL_BYTE_MASKS_H

#include <cstddef>
#include <cstdint>

#include "statwell/report/byte_classes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The most bytes that one call classes, in steps of byte_masks_step.
enum { byte_masks_width = 64, byte_masks_step = 16 };

// Whether byte_masks is quicker than a byte-by-byte scan: only where it
// classes many bytes at once. Elsewhere the plain loop is the reference
// that the quick way must agree with.
#if defined(__SSE2__)
enum { byte_masks_quick = 1 };
#else
enum { byte_masks_quick = 0 };
#endif

struct ByteMasks {
    uint64_t tab;
    uint64_t row_end;      // line feed or NUL
    uint64_t blank;
    uint64_t not_numeric;
    uint64_t special;
};

// Classes text step by step up to and including the first step that holds
// a line feed or a NUL, or all byte_masks_width bytes; bits of bytes not
// classed are 0, so row_end is 0 when no row ends in the width. All
// byte_masks_width bytes of text must be readable.
inline void byte_masks_plain(const unsigned char *text, ByteMasks *masks)
{
    *masks = ByteMasks{};
    for (int i = 0; i < byte_masks_width; i++) {
        uint64_t bit = uint64_t{1} << i;
        unsigned int classes = byte_classes.of[text[i]];
        if (text[i] == '\t')
            masks->tab |= bit;
        else if (classes & cell_end)
            masks->row_end |= bit;
        if (classes & blank)
            masks->blank |= bit;
        if (classes & not_numeric)
            masks->not_numeric |= bit;
        if (classes & special)
            masks->special |= bit;
        if (i % byte_masks_step == byte_masks_step - 1 && masks->row_end != 0)
            return;
    }
}

#if defined(__SSE2__)
// The same as byte_masks_plain, sixteen bytes at a time.
inline void byte_masks_sse2(const unsigned char *text, ByteMasks *masks)
{
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    *masks = ByteMasks{};
    for (int i = 0; i < byte_masks_width; i += byte_masks_step) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i is_tab = _mm_cmpeq_epi8(x, tab);
        __m128i is_line_feed = _mm_cmpeq_epi8(x, line_feed);
        __m128i is_space = _mm_cmpeq_epi8(x, space);
        __m128i row_end = _mm_or_si128(is_line_feed, _mm_cmpeq_epi8(x, _mm_setzero_si128()));
        // VT, FF and CR become 0 to 2; so do only they.
        __m128i from_vt = _mm_sub_epi8(x, _mm_set1_epi8('\v'));
        __m128i blank_bytes =
            _mm_or_si128(is_space, _mm_cmpeq_epi8(_mm_min_epu8(from_vt, _mm_set1_epi8(2)), from_vt));
        // + , - . / and the digits become 0 to 14; the comma is no number.
        __m128i from_plus = _mm_sub_epi8(x, _mm_set1_epi8('+'));
        __m128i numeric = _mm_andnot_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')),
                                           _mm_cmpeq_epi8(_mm_min_epu8(from_plus, _mm_set1_epi8(14)), from_plus));
        numeric = _mm_or_si128(numeric, _mm_or_si128(_mm_or_si128(is_space, is_tab), is_line_feed));
        // < and > are 0x3C and 0x3E, & and ' 0x26 and 0x27.
        __m128i special_bytes =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(2)), _mm_set1_epi8('>')),
                         _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(1)), _mm_set1_epi8('\'')),
                                      _mm_cmpeq_epi8(x, _mm_set1_epi8('"'))));
        uint64_t ends = static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(row_end)));
        masks->tab |= static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(is_tab))) << i;
        masks->row_end |= ends << i;
        masks->blank |= static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(blank_bytes))) << i;
        masks->not_numeric |= static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(numeric)) ^ 0xFFFFu)
                              << i;
        masks->special |= static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(special_bytes))) << i;
        if (ends != 0)
            return;
    }
}
#endif

// Whether one of the first length bytes of text (length at most
// byte_masks_step) is at or above 0x80, below 0x20 when controls is set,
// or is one or two: what an export asks of a short cell before it copies
// the cell as it stands.
inline int byte_masks_short_any_plain(const unsigned char *text, size_t length, unsigned char one, unsigned char two,
                                      int controls)
{
    for (size_t i = 0; i < length; i++)
        if (text[i] >= 0x80 || (controls && text[i] < 0x20) || text[i] == one || text[i] == two)
            return 1;
    return 0;
}

// The same, the quickest way the target offers. All byte_masks_step bytes
// of text must be readable.
inline int byte_masks_short_any(const unsigned char *text, size_t length, unsigned char one, unsigned char two,
                                int controls)
{
#if defined(__SSE2__)
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(one))),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(two))));
    if (controls)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x));
    // The top bit of each byte is one at 0x80 and above.
    unsigned int found = static_cast<unsigned int>(_mm_movemask_epi8(_mm_or_si128(hits, x)));
    return (found & ((1u << length) - 1)) != 0;
#else
    return byte_masks_short_any_plain(text, length, one, two, controls);
#endif
}

// The bits (bit i for byte i) of the first count bytes of text (count
// below byte_masks_width) that are at or above 0x80, below 0x20 when
// controls is set, or one of the four bytes of asked (repeat one to ask
// for fewer): what an export asks of a fast-tier row before it puts the
// row whole.
inline uint64_t byte_masks_any_plain(const unsigned char *text, unsigned int count, const unsigned char asked[4],
                                     int controls)
{
    uint64_t found = 0;
    for (unsigned int i = 0; i < count; i++)
        if (text[i] >= 0x80 || (controls && text[i] < 0x20) || text[i] == asked[0] || text[i] == asked[1] ||
            text[i] == asked[2] || text[i] == asked[3])
            found |= uint64_t{1} << i;
    return found;
}

// The same, the quickest way the target offers. All byte_masks_width
// bytes of text must be readable.
inline uint64_t byte_masks_any(const unsigned char *text, unsigned int count, const unsigned char asked[4],
                               int controls)
{
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(static_cast<char>(asked[0]));
    const __m128i two = _mm_set1_epi8(static_cast<char>(asked[1]));
    const __m128i three = _mm_set1_epi8(static_cast<char>(asked[2]));
    const __m128i four = _mm_set1_epi8(static_cast<char>(asked[3]));
    uint64_t found = 0;
    for (unsigned int i = 0; i < count; i += byte_masks_step) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, one), _mm_cmpeq_epi8(x, two)),
                                    _mm_or_si128(_mm_cmpeq_epi8(x, three), _mm_cmpeq_epi8(x, four)));
        if (controls)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x));
        // The top bit of each byte is one at 0x80 and above.
        found |= static_cast<uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(_mm_or_si128(hits, x)))) << i;
    }
    return found & ((uint64_t{1} << count) - 1);
#else
    return byte_masks_any_plain(text, count, asked, controls);
#endif
}

// Copies the first count bytes of text (count below byte_masks_width) to
// out, each tab made the byte instead. Whole steps are moved, so up to
// the end of count's step may be written.
inline void byte_masks_copy_tabs_as_plain(char *out, const unsigned char *text, unsigned int count, char instead)
{
    unsigned int steps = (count + byte_masks_step - 1) / byte_masks_step * byte_masks_step;
    for (unsigned int i = 0; i < steps; i++)
        out[i] = text[i] == '\t' ? instead : static_cast<char>(text[i]);
}

// The same, the quickest way the target offers. All byte_masks_width
// bytes of text must be readable.
inline void byte_masks_copy_tabs_as(char *out, const unsigned char *text, unsigned int count, char instead)
{
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i replacement = _mm_set1_epi8(instead);
    for (unsigned int i = 0; i < count; i += byte_masks_step) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i tabs = _mm_cmpeq_epi8(x, tab);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_andnot_si128(tabs, x), _mm_and_si128(tabs, replacement)));
    }
#else
    byte_masks_copy_tabs_as_plain(out, text, count, instead);
#endif
}

// byte_masks_plain, done the quickest way the target offers.
inline void byte_masks(const unsigned char *text, ByteMasks *masks)
{
#if defined(__SSE2__)
    byte_masks_sse2(text, masks);
#else
    byte_masks_plain(text, masks);
#endif
}

#endif

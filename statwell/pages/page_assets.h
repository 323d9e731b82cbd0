// The texts that statwell's pages carry in their head and at their end:
// the style sheet (page_style.css) and the table-sorting script
// (sort_tables.js), each with its SHA-256 in Base64 for the pages'
// Content-Security-Policy. The build makes them from the two files
// (page_assets.cpp.in), so a page holds exactly the bytes its policy names.
#ifndef STATWELL_PAGE_ASSETS_H
#define STATWELL_PAGE_ASSETS_H

extern const char page_style[];
extern const char page_style_sha256[];  // 44 characters, padding included
extern const char sort_script[];
extern const char sort_script_sha256[];

#endif

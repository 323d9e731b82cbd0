// Texts in the wide form the Windows services take: request texts for the
// account services, and file names from the environment, the command line
// or a configuration for the wide file calls. Browsers send Basic
// credentials in UTF-8, and names are written in UTF-8 more and more, so a
// text that is strictly valid UTF-8 is read as such; any other is read in
// the system's ANSI code page, as older clients and set-ups wrote it.
// Windows only (wide_text_win32.cpp).
#ifndef COMMON_WIDE_TEXT_H
#define COMMON_WIDE_TEXT_H

#include <cstddef>

// Converts text into wide (room for count characters, terminator included).
// Returns 0, or -1 with wide empty when the text does not convert or fit.
int wide_from_text(const char *text, wchar_t *wide, size_t count);

// A file name (from the configuration or the environment) in wide form,
// read as above, in a block of its own length that the caller releases
// with xrelease. Returns null when it is longer than a wide path may be
// (wide_path_size characters, terminator included).
enum { wide_path_size = 32768 };
wchar_t *wide_file_name(const char *path);

// Converts wide into UTF-8 in text (size bytes). Returns 0, or -1 with text
// empty when it does not fit.
int text_from_wide(const wchar_t *wide, char *text, size_t size);

#endif

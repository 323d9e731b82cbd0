// Request and configuration texts in the wide form the Windows account
// services take. Browsers send Basic credentials in UTF-8, so a text that
// is strictly valid UTF-8 is read as such; any other is read in the
// system's ANSI code page, as the proxy's older clients sent it.
#ifndef PLUGINS_ACCTGATE_WIDE_TEXT_H
#define PLUGINS_ACCTGATE_WIDE_TEXT_H

#include <cstddef>

// Converts text into wide (room for count characters, terminator included).
// Returns 0, or -1 with wide empty when the text does not convert or fit.
int wide_from_text(const char *text, wchar_t *wide, size_t count);

// Converts wide into UTF-8 in text (size bytes). Returns 0, or -1 with text
// empty when it does not fit.
int text_from_wide(const wchar_t *wide, char *text, size_t size);

#endif

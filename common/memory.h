// Allocation that never returns null: a failure writes the label and the
// system's error text to standard error and ends the process with status 1.
// Blocks belong to the caller, who gives them back with xrelease.
#ifndef COMMON_MEMORY_H
#define COMMON_MEMORY_H

#include <cstddef>

// A block of at least one byte (a count of 0 gives one byte); contents undefined.
void *xmalloc(size_t count);
// A zero-filled block of count x size bytes; a count of 0 or less and a size
// of 0 each count as 1. A product too large for the address space is fatal.
void *xcalloc(int count, size_t size);
// The block made count bytes long (at least one), its contents kept up to
// the smaller of its old and new sizes; it may move, so use only the
// pointer returned. A null block gives a new one.
void *xresize(void *block, size_t count);
// A copy of text with its terminator. A null text is fatal, with its own message.
char *xstrdup(const char *text);
// Gives a block back; null is ignored.
void xrelease(void *block);

#endif

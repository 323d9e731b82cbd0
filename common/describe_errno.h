// The text of the C library's current error number.
#ifndef COMMON_DESCRIBE_ERRNO_H
#define COMMON_DESCRIBE_ERRNO_H

// "(N) text" for the current errno, in a static 512-byte buffer that the next
// call overwrites; the constant "Unknown" for a negative number or one the
// C library has no text for.
const char *describe_errno(void);

#endif

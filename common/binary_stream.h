// Byte-exact standard streams. A CGI request body, a CGI response and the
// plug-in host's reply lines must pass through unchanged; platforms whose
// C library opens streams in text mode would turn "\r\n" into "\n" on input
// and "\n" into "\r\n" on output. One back end per platform.
#ifndef COMMON_BINARY_STREAM_H
#define COMMON_BINARY_STREAM_H

#include <cstdio>

// Makes the stream pass bytes through untranslated. Call it before the
// first read or write of the stream; on POSIX systems it changes nothing.
void stream_set_binary(FILE *stream);

#endif

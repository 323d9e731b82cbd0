// Windows back end of the binary stream layer: the C library opens the
// standard streams in text mode, which writes every "\n" as "\r\n" and
// drops the "\r" of "\r\n" on input; _setmode turns that off.
#include "common/binary_stream.h"

#include <fcntl.h>
#include <io.h>

void stream_set_binary(FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

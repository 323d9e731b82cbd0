// Windows back end of standard output: the C runtime's _write on
// descriptor 1, which main puts in binary mode before the first write.
// Nothing asks a pipe to grow here: its size is the web server's choice.
#include "statwell/standard_output.h"

#include <io.h>

size_t standard_output_write_size(size_t wanted)
{
    return wanted;
}

int standard_output_write(const char *bytes, size_t length)
{
    while (length > 0) {
        unsigned int piece = length < 0x40000000u ? static_cast<unsigned int>(length) : 0x40000000u;
        int n = _write(1, bytes, piece);
        if (n <= 0)
            return 0;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return 1;
}

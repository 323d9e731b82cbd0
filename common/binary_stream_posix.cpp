// POSIX back end of the binary stream layer: POSIX streams have no text
// mode, so there is nothing to change.
#include "common/binary_stream.h"

void stream_set_binary(FILE *) {}

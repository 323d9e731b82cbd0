// POSIX back end of the sockets layer: no start-up, errors already in errno.
#include "common/sockets.h"

int sockets_layer_start(int *major, int *minor)
{
    *major = 2;
    *minor = 0;
    return 0;
}

void sockets_layer_stop(void) {}

int socket_is_valid(socket_handle handle)
{
    return handle >= 0;
}

void socket_close(socket_handle handle)
{
    close(handle);
}

void socket_error_to_errno(void) {}

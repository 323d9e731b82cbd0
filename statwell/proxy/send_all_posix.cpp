// POSIX back end: MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
#include "statwell/proxy/send_all.h"

#include <cerrno>

long send_some(socket_handle handle, const char *bytes, size_t count)
{
    for (;;) {
        ssize_t sent = send(handle, bytes, count, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return static_cast<long>(sent);
    }
}

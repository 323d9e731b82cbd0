#include "common/host_name.h"

#include "common/sockets.h"
#include "common/text.h"

const char *local_host_name(void)
{
    static char buffer[128];
    if (gethostname(buffer, sizeof buffer) != 0)
        return nullptr;
    // gethostname need not terminate a name that fills the buffer.
    buffer[sizeof buffer - 1] = '\0';
    struct hostent *entry = gethostbyname(buffer);
    if (entry != nullptr && entry->h_name != nullptr)
        copy_bounded(buffer, entry->h_name, sizeof buffer);
    return buffer;
}

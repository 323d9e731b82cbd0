// The growing buffer of the NSS look-ups.
#include "plugins/acctgate/nss_lookup.h"

#include <cerrno>

#include "common/memory.h"

namespace {

const size_t lookup_buffer_start = 1024;
const size_t lookup_buffer_cap = 1 << 20;

}  // namespace

int nss_lookup(NssCall call, void *context, char **buffer)
{
    for (size_t size = lookup_buffer_start;; size *= 2) {
        *buffer = static_cast<char *>(xmalloc(size));
        int status = call(context, *buffer, size);
        if (status == 0)
            return 0;
        xrelease(*buffer);
        *buffer = nullptr;
        if (status != ERANGE || size >= lookup_buffer_cap)
            return status;
    }
}

// Prints local_host_name() on one line, or "(null)"; driven by
// test_host_name.py under nss_wrapper, which sets this machine's name and
// the hosts file it is looked up in.
#include <cstdio>

#include "common/host_name.h"
#include "common/sockets.h"

int main()
{
    int major = 0;
    int minor = 0;
    sockets_layer_start(&major, &minor);
    const char *name = local_host_name();
    printf("%s\n", name != nullptr ? name : "(null)");
    return 0;
}

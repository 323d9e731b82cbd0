// Prints local_host_name() on one line, or "(null)"; driven by
// test_host_name.py under nss_wrapper, which sets this machine's name and
// the hosts file it is looked up in.
#include <cstdio>

#include "common/host_name.h"

int main()
{
    const char *name = local_host_name();
    printf("%s\n", name != nullptr ? name : "(null)");
    return 0;
}

// Library entry on POSIX systems: the unload hook gives back what Init kept.
#include "plugins/acctgate/acctgate.h"

__attribute__((destructor)) static void acctgate_unload(void)
{
    release_configuration();
}

// Library entry on POSIX systems: the unload hook gives back what Init kept.
#include "plugins/acctgate/acctgate.h"

namespace {

__attribute__((destructor)) void acctgate_unload(void)
{
    release_configuration();
}

}  // namespace

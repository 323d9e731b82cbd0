// Library unload on POSIX systems: the dynamic loader runs this when the
// library leaves the process (unloaded or at exit), as the process-detach
// notification does on Windows. Load needs nothing: the state starts empty.
#include "plugins/passfold/password_file.h"

namespace {

// Releases the path and the table too: nothing can use the table once the
// library is gone, and a host that unloads and loads it again would
// otherwise lose the whole table each time.
__attribute__((destructor)) void passfold_unload(void)
{
    release_password_file();
    release_users();
}

}  // namespace

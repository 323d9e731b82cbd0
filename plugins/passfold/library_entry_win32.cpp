// Library entry on Windows: the process-detach notification (the library
// unloaded, or the process ending) releases the stored path and the table,
// as the unload hook does elsewhere. Every notification reports success.
#include <windows.h>

#include "plugins/passfold/password_file.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH) {
        release_password_file();
        release_users();
    }
    return TRUE;
}

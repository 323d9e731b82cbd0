// Library entry on Windows: the process-detach notification of a library
// that is unloaded (FreeLibrary) releases the stored path and the table, as
// the unload hook does elsewhere. When the process ends (reserved is not
// null) nothing is released: other threads were stopped wherever they
// were, perhaps holding the heap's lock, and the system takes back the
// memory anyway. Every notification reports success.
#include <windows.h>

#include "plugins/passfold/password_file.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        release_password_file();
        release_users();
    }
    return TRUE;
}

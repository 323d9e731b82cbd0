// Library entry on Windows: the process-detach notification of a library
// that is unloaded (FreeLibrary) gives back what Init kept. When the
// process ends (reserved is not null) nothing is released: other threads
// were stopped wherever they were, perhaps holding the heap's lock, and
// the system takes back the memory anyway.
#include <windows.h>

#include "plugins/acctgate/acctgate.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        release_configuration();
    return TRUE;
}

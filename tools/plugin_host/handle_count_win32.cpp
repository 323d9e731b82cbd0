// Open handles on Windows: the process's own handle count.
#include "tools/plugin_host/handle_count.h"

#include <windows.h>

int open_handle_count(void)
{
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count))
        return -1;
    return static_cast<int>(count);
}

// Open handles on Windows: the process's own handle count. Wine answers
// every query with success and 0, which the caller takes as "cannot tell".
#include "tools/plugin_host/handle_count.h"

#include <windows.h>

int open_handle_count(void)
{
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count))
        return -1;
    return static_cast<int>(count);
}

// wldap32 runs threads of its own (a receive thread per connection, and a
// keep-alive one), whose thread and event handles may outlive a request
// by a little; a leak per request grows far beyond this over the rounds.
int open_handle_slack(void)
{
    return 8;
}

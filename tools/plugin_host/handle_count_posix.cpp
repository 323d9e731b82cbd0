// Open descriptors on Linux: the entries of /proc/self/fd.
#include "tools/plugin_host/handle_count.h"

#include <dirent.h>

int open_handle_count(void)
{
    DIR *folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    int count = 0;
    while (struct dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            count++;
    closedir(folder);
    return count - 1;  // the folder's own descriptor
}

// The OpenLDAP library starts no threads of its own.
int open_handle_slack(void)
{
    return 0;
}

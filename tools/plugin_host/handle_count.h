// The number of open descriptors (handles on Windows) of this process, for
// the probe that proves a request leaves none behind.
#ifndef TOOLS_PLUGIN_HOST_HANDLE_COUNT_H
#define TOOLS_PLUGIN_HOST_HANDLE_COUNT_H

// The count, or -1 when it cannot be read.
int open_handle_count(void);

#endif

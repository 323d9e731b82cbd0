// The number of open descriptors (handles on Windows) of this process, for
// the probe that proves a request leaves none behind.
#ifndef TOOLS_PLUGIN_HOST_HANDLE_COUNT_H
#define TOOLS_PLUGIN_HOST_HANDLE_COUNT_H

// The count; 0 when the system cannot tell (a process always holds some,
// so a count of 0 is no measurement: Wine's answer to every query), or -1
// when it cannot be read.
int open_handle_count(void);

// How many more the count may be after the requests than before without
// a leak: the client library's own threads and their handles come and go
// on some systems.
int open_handle_slack(void);

#endif

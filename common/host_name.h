// This machine's name.
#ifndef COMMON_HOST_NAME_H
#define COMMON_HOST_NAME_H

// The official (normally fully qualified) name of this machine, or its plain
// host name when that cannot be looked up; null when not even the plain name
// can be read. A static 128-byte buffer that the next call overwrites.
const char *local_host_name(void);

#endif

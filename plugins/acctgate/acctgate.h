// What the library entry of each platform calls when the plug-in is
// unloaded, so a host that loads and unloads it loses nothing to it.
#ifndef PLUGINS_ACCTGATE_ACCTGATE_H
#define PLUGINS_ACCTGATE_ACCTGATE_H

// Gives back the copy of the group name that Init kept; a later request
// is refused as before any Init.
void release_configuration(void);

#endif

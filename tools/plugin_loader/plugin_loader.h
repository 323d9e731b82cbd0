// Loading a plug-in the way the proxy does: the library by its file name,
// then its exports, each with the type plugins/plugin_api.h declares for it.
// For the tools that drive plug-ins (plugin_host, the handle probe).
#ifndef TOOLS_PLUGIN_LOADER_PLUGIN_LOADER_H
#define TOOLS_PLUGIN_LOADER_PLUGIN_LOADER_H

#include <cstddef>

#include "plugins/plugin_api.h"

typedef decltype(&Init) InitExport;
typedef decltype(&Authenticate) AuthenticateExport;
typedef decltype(&DNSLookup) LookupExport;

// A loaded library and its exports; an export the library lacks is null.
struct LoadedPlugin {
    void *library;
    InitExport init;
    AuthenticateExport authenticate;
    LookupExport lookup;
};

// Loads the library at path (a bare file name means the one in the current
// folder) and looks up Init, Authenticate and DNSLookup. Returns 0, or -1
// with plugin empty and the system's reason in error (size bytes, always
// terminated). Which exports a caller needs is the caller's to check.
int plugin_load(const char *path, LoadedPlugin *plugin, char *error, size_t size);

// Unloads the library (its unload-time code runs) and empties plugin; an
// empty one is left as it is.
void plugin_unload(LoadedPlugin *plugin);

#endif

// The platform calls under the plug-in loader: loading a library by file
// name, finding one of its exports, unloading it. One back end per platform
// (dlopen and dlsym here, LoadLibraryA and GetProcAddress in the Windows
// build).
#ifndef TOOLS_PLUGIN_LOADER_PLUGIN_LIBRARY_H
#define TOOLS_PLUGIN_LOADER_PLUGIN_LIBRARY_H

#include <cstddef>

typedef void (*LibraryFunction)(void);

// Loads the library at path (a bare file name means the one in the current
// folder). Returns an opaque handle, or null with the system's reason in
// error (size bytes, always terminated).
void *library_load(const char *path, char *error, size_t size);
// The exported function of that name, or null when the library has none.
LibraryFunction library_find(void *library, const char *name);
// Unloads the library; its unload-time code runs.
void library_unload(void *library);

#endif

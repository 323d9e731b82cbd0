/*
 * Fills a LoadedPlugin through the platform layer and empties it on unload; the export pointers
 * lead into the library, so they must not be called after plugin_unload.
 */
#include "tools/plugin_loader/plugin_loader.h"

#include "tools/plugin_loader/plugin_library.h"

namespace {

// The export name of the library, as the type the contract declares for it.
template <typename Export>
Export find_export(void *library, const char *name)
{
    // Nothing checks the cast: Export must match the function behind name.
    return reinterpret_cast<Export>(library_find(library, name));
}

}  // namespace

// Overwrites plugin without unloading, so a library it still holds must be unloaded first.
int plugin_load(const char *path, LoadedPlugin *plugin, char *error, size_t size)
{
    *plugin = LoadedPlugin{};
    void *library = library_load(path, error, size);
    if (library == nullptr)
        return -1;
    plugin->library = library;
    plugin->init = find_export<InitExport>(library, "Init");
    plugin->authenticate = find_export<AuthenticateExport>(library, "Authenticate");
    plugin->lookup = find_export<LookupExport>(library, "DNSLookup");
    return 0;
}

void plugin_unload(LoadedPlugin *plugin)
{
    if (plugin->library != nullptr)
        library_unload(plugin->library);
    *plugin = LoadedPlugin{};
}

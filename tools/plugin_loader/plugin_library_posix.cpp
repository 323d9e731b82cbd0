// POSIX back end of the plug-in library layer: dlopen and dlsym.
#include "tools/plugin_loader/plugin_library.h"

#include <dlfcn.h>

#include <string>

#include "common/text.h"

void *library_load(const char *path, char *error, size_t size)
{
    // dlopen searches the library path for a name without a slash, but an
    // administrator naming "plugin.so" means the one in the current folder.
    std::string name = path;
    if (name.find('/') == std::string::npos)
        name = "./" + name;
    void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        copy_bounded(error, dlerror(), size);
    return library;
}

LibraryFunction library_find(void *library, const char *name)
{
    return reinterpret_cast<LibraryFunction>(dlsym(library, name));
}

void library_unload(void *library)
{
    dlclose(library);
}

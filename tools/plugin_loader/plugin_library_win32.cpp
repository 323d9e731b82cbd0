// Windows back end of the plug-in library layer: LoadLibraryA and
// GetProcAddress, with the system's message for a load error.
#include "tools/plugin_loader/plugin_library.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/text.h"

namespace {

// The system's text for error, without the line end it ends with.
void describe_system_error(DWORD error, char *text, size_t size)
{
    char message[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  message, sizeof message, nullptr);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' || message[length - 1] == ' '))
        length--;
    message[length] = '\0';
    if (length == 0)
        snprintf(text, size, "error %lu", static_cast<unsigned long>(error));
    else
        snprintf(text, size, "%s (error %lu)", message, static_cast<unsigned long>(error));
}

}  // namespace

void *library_load(const char *path, char *error, size_t size)
{
    // A bare name would be looked for along the system's search path; an
    // administrator naming "plugin.dll" means the one in the current folder.
    std::string name = path;
    if (name.find_first_of("\\/:") == std::string::npos)
        name = ".\\" + name;
    HMODULE library = LoadLibraryA(name.c_str());
    if (library == nullptr)
        describe_system_error(GetLastError(), error, size);
    return reinterpret_cast<void *>(library);
}

LibraryFunction library_find(void *library, const char *name)
{
    FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
    return reinterpret_cast<LibraryFunction>(reinterpret_cast<void (*)(void)>(function));
}

void library_unload(void *library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

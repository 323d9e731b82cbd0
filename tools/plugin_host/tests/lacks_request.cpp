// A test library with Init but neither request export.
#include "plugins/plugin_api.h"

PLUGIN_EXPORT int PLUGIN_CALL Init(const char *)
{
    return 0;
}

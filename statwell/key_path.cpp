#include "statwell/key_path.h"

#include <cstdlib>

// The build always passes the default; a build that does not is an error
// here, not a silent second default.
const char default_key_path[] = STATWELL_DEFAULT_KEY_FILE;

const char *token_key_path(void)
{
    const char *path = getenv("STATWELL_KEY_FILE");
    return (path && path[0] != '\0') ? path : default_key_path;
}

#include "statwell/key/key_path.h"

#include "common/file_name_text.h"

// The build always passes the default; a build that does not is an error
// here, not a silent second default.
const char default_key_path[] = STATWELL_DEFAULT_KEY_FILE;

// Read through file_name_text.h, so that a Windows name keeps every
// character.
const char *token_key_path(void)
{
    const char *path = environment_file_name("STATWELL_KEY_FILE");
    return (path && path[0] != '\0') ? path : default_key_path;
}

#include "statwell/run_user.h"

#include <windows.h>

const char *run_user_name(void)
{
    static char name[257];
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size) || name[0] == '\0')
        return nullptr;
    return name;
}

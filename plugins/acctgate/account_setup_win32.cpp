// The set-up checks on Windows: the local group through the account
// services (NetLocalGroupGetInfo, level 1, which gives the group's own
// name); a logon has no service configuration of its own to look for.
#include "plugins/acctgate/account_setup.h"

#include <windows.h>
#include <lm.h>

#include <cwchar>

#include "plugins/acctgate/wide_text.h"

AccountPresence account_group_presence(const char *group, char *real_name, size_t size)
{
    if (size > 0)
        real_name[0] = '\0';
    wchar_t wide[256];
    if (group == nullptr || !wide_from_text(group, wide, 256))
        return ACCOUNT_UNKNOWN;
    LPBYTE buffer = nullptr;
    NET_API_STATUS status = NetLocalGroupGetInfo(nullptr, wide, 1, &buffer);
    AccountPresence presence = ACCOUNT_UNKNOWN;
    if (status == NERR_Success && buffer != nullptr) {
        // The look-up ignores case; the membership check does not.
        const wchar_t *name = reinterpret_cast<LOCALGROUP_INFO_1 *>(buffer)->lgrpi1_name;
        presence = ACCOUNT_PRESENT;
        if (name != nullptr && wcscmp(name, wide) != 0 && text_from_wide(name, real_name, size))
            presence = ACCOUNT_OTHER_CASE;
    } else if (status == NERR_GroupNotFound || status == ERROR_NO_SUCH_ALIAS) {
        presence = ACCOUNT_MISSING;
    }
    if (buffer != nullptr)
        NetApiBufferFree(buffer);
    return presence;
}

AccountPresence account_service_presence(char *where, size_t size)
{
    if (size > 0)
        where[0] = '\0';
    return ACCOUNT_UNKNOWN;
}

// The set-up checks on Windows: the local group through the account
// services (NetLocalGroupGetInfo, level 1, which gives the group's own
// name); a logon has no service configuration of its own to look for.
#include "plugins/acctgate/account_setup.h"

#include <windows.h>
#include <lm.h>

#include <cwchar>

#include "common/wide_text.h"

AccountPresence account_group_presence(const char *group, char *real_name, size_t size)
{
    if (size > 0)
        real_name[0] = '\0';
    wchar_t wide[256];
    if (group == nullptr || wide_from_text(group, wide, 256) != 0)
        return account_unknown;
    LPBYTE buffer = nullptr;
    NET_API_STATUS status = NetLocalGroupGetInfo(nullptr, wide, 1, &buffer);
    AccountPresence presence = account_unknown;
    if (status == NERR_Success && buffer != nullptr) {
        // The look-up ignores case; the membership check does not.
        const wchar_t *name = reinterpret_cast<LOCALGROUP_INFO_1 *>(buffer)->lgrpi1_name;
        presence = account_present;
        if (name != nullptr && wcscmp(name, wide) != 0 && text_from_wide(name, real_name, size) == 0)
            presence = account_other_case;
    } else if (status == NERR_GroupNotFound || status == ERROR_NO_SUCH_ALIAS) {
        presence = account_missing;
    }
    if (buffer != nullptr)
        NetApiBufferFree(buffer);
    return presence;
}

AccountPresence account_service_presence(char *where, size_t size)
{
    if (size > 0)
        where[0] = '\0';
    return account_unknown;
}

// A logon asks the system, which reads its own account database.
AccountPresence account_hash_access(char *runner, size_t size, char *hashes, size_t hashes_size)
{
    if (size > 0)
        runner[0] = '\0';
    if (hashes_size > 0)
        hashes[0] = '\0';
    return account_present;
}

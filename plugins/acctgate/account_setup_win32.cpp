// The set-up checks on Windows: the local group through the account
// services; a logon has no service configuration of its own to look for.
#include "plugins/acctgate/account_setup.h"

#include <windows.h>
#include <lm.h>

AccountPresence account_group_presence(const char *group)
{
    if (group == nullptr)
        return account_unknown;
    wchar_t wide[256];
    if (MultiByteToWideChar(CP_ACP, 0, group, -1, wide, 256) == 0)
        return account_unknown;
    LPBYTE buffer = nullptr;
    NET_API_STATUS status = NetLocalGroupGetInfo(nullptr, wide, 0, &buffer);
    if (buffer != nullptr)
        NetApiBufferFree(buffer);
    if (status == NERR_Success)
        return account_present;
    return status == NERR_GroupNotFound ? account_missing : account_unknown;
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

// Windows back end of reading the key: the wide name (wide_text.h) opened
// without following a reparse point, and judged by the file's type, owner
// and access list as the handle gives them.
#include "statwell/key/key_read.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "common/text.h"
#include "common/wide_text.h"
#include "statwell/system_error.h"

namespace {

enum { key_wide_size = MAX_PATH + 1 };

// The outcome for a failed step, the system's text into detail.
KeyReadResult failure(const char *step, DWORD code, char *detail, size_t size)
{
    describe_system_error(step, code, detail, size);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return key_read_missing;
    if (code == ERROR_ACCESS_DENIED)
        return key_read_no_permission;
    return key_read_failed;
}

// Whether sid is the well-known one of type.
int is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) ? 1 : 0;
}

// Whether sid is the account the process runs as.
int is_running_account(PSID sid)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed);
    CloseHandle(token);
    return ok && EqualSid(sid, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid) ? 1 : 0;
}

// The SID as text, after what, into detail.
void describe_sid(const char *what, PSID sid, char *detail, size_t size)
{
    char *text = nullptr;
    append_format(detail, size, "%s %s", what, ConvertSidToStringSidA(sid, &text) ? text : "(unknown SID)");
    if (text != nullptr)
        LocalFree(text);
}

// Judges the owner and the list: the owner must be SYSTEM, Administrators
// or the running account, and no entry may allow anything to Everyone,
// Users or Authenticated Users. A missing list allows everything.
KeyReadResult judge_access(PSID owner, PACL list, char *detail, size_t size)
{
    if (owner == nullptr || !(is_well_known(owner, WinLocalSystemSid) ||
                              is_well_known(owner, WinBuiltinAdministratorsSid) || is_running_account(owner))) {
        describe_sid("its owner is", owner, detail, size);
        append_bounded(detail, size, ", neither SYSTEM, Administrators nor the account statwell runs as");
        return key_read_unprotected;
    }
    if (list == nullptr) {
        copy_bounded(detail, "it has no access list, which lets every account do anything with it", size);
        return key_read_unprotected;
    }
    for (DWORD i = 0; i < list->AceCount; i++) {
        void *entry = nullptr;
        if (!GetAce(list, i, &entry) || static_cast<ACE_HEADER *>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        ACCESS_ALLOWED_ACE *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        PSID sid = &allowed->SidStart;
        const char *group = is_well_known(sid, WinWorldSid)               ? "Everyone"
                            : is_well_known(sid, WinBuiltinUsersSid)      ? "Users"
                            : is_well_known(sid, WinAuthenticatedUserSid) ? "Authenticated Users"
                                                                          : nullptr;
        if (group != nullptr && allowed->Mask != 0) {
            append_format(detail, size, "its access list grants %s access", group);
            return key_read_unprotected;
        }
    }
    return key_read_done;
}

// Judges the open file: a disk file, no reparse point, owner and list.
KeyReadResult judge_file(HANDLE file, char *detail, size_t size)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return failure("GetFileInformationByHandle", GetLastError(), detail, size);
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        copy_bounded(detail, "a symbolic link", size);
        return key_read_link;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        copy_bounded(detail, GetFileType(file) == FILE_TYPE_PIPE ? "a pipe" : "a device", size);
        return key_read_not_regular;
    }
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD code = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                 nullptr, &list, nullptr, &descriptor);
    if (code != ERROR_SUCCESS)
        return failure("GetSecurityInfo", code, detail, size);
    KeyReadResult result = judge_access(owner, list, detail, size);
    LocalFree(descriptor);
    return result;
}

}  // namespace

KeyReadResult key_read(const char *path, unsigned char *bytes, size_t size, size_t *count, char *detail,
                       size_t detail_size)
{
    *count = 0;
    copy_bounded(detail, "", detail_size);
    wchar_t wide[key_wide_size];
    if (wide_from_text(path, wide, key_wide_size) != 0)
        return failure("the path", ERROR_FILENAME_EXCED_RANGE, detail, detail_size);
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, to be refused; a
    // pipe's name opens at once, with or without a writer.
    HANDLE file = CreateFileW(wide, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failure("CreateFile", GetLastError(), detail, detail_size);
    KeyReadResult result = judge_file(file, detail, detail_size);
    size_t done = 0;
    while (result == key_read_done && done < size) {
        DWORD got = 0;
        if (!ReadFile(file, bytes + done, static_cast<DWORD>(size - done), &got, nullptr))
            result = failure("ReadFile", GetLastError(), detail, detail_size);
        else if (got == 0)
            break;
        done += got;
    }
    CloseHandle(file);
    if (result == key_read_done)
        *count = done;
    return result;
}

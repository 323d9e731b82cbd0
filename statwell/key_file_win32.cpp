// Windows back end of the key file: CreateFile with
// CREATE_NEW and a protected access list of SIDs (the account may read,
// BUILTIN\Administrators has full control), MoveFileEx into place.
#include "statwell/key_access_win32.h"
#include "statwell/key_file.h"

#include <windows.h>

#include <cstring>

#include "common/text.h"
#include "statwell/system_error.h"

namespace {

// The result for a failed step with the system's code, its text in error.
KeyFileResult failure(const char *step, DWORD code, char *error, size_t size)
{
    describe_system_error(step, code, error, size);
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
        return key_file_exists;
    if (code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_WRITE_PROTECT)
        return key_file_no_permission;
    // LookupAccountName reports a name that no account has with this code.
    if (code == ERROR_NONE_MAPPED)
        return key_file_no_user;
    return key_file_failed;
}

// The SID of the account the process runs as, into sid (size bytes).
KeyFileResult running_account(unsigned char *sid, DWORD size, char *error, size_t error_size)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return failure("OpenProcessToken", GetLastError(), error, error_size);
    // The system puts the SID behind the TOKEN_USER and lets User.Sid point to it inside this same
    // buffer, hence the room for the largest SID.
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed);
    // Taken before CloseHandle, which may change the last error; it has a meaning only when ok is
    // false.
    DWORD code = GetLastError();
    CloseHandle(token);
    if (!ok)
        return failure("GetTokenInformation", code, error, error_size);
    PSID user = reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid;
    // Copied out because the SID lies in the local buffer, which ends with this function.
    if (!CopySid(size, sid, user))
        return failure("CopySid", GetLastError(), error, error_size);
    return key_file_done;
}

// The SID of the account named, into sid (size bytes).
KeyFileResult named_account(const char *name, unsigned char *sid, DWORD size, char *error, size_t error_size)
{
    // The call fills in the domain and the kind of account along with the SID; only the SID is
    // used.
    char domain[256];
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountNameA(nullptr, name, sid, &size, domain, &domain_size, &use))
        return failure("LookupAccountName", GetLastError(), error, error_size);
    return key_file_done;
}

}  // namespace

// The finished descriptor holds a pointer to access->acl, not a copy of the list. The KeyAccess
// must therefore stay alive and in place for as long as the descriptor is used, and a copied one
// would still point into the first.
KeyFileResult key_access_make(const char *user, KeyAccess *access, char *error, size_t size)
{
    unsigned char account[SECURITY_MAX_SID_SIZE];
    KeyFileResult found = user != nullptr ? named_account(user, account, sizeof account, error, size)
                                          : running_account(account, sizeof account, error, size);
    if (found != key_file_done)
        return found;
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD administrators_size = sizeof administrators;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &administrators_size))
        return failure("CreateWellKnownSid", GetLastError(), error, size);
    ACL *acl = reinterpret_cast<ACL *>(access->acl);
    // Each step builds on the one before: the list is initialized before entries go in, the
    // descriptor before it takes the list. The chain stops at the first failure, so GetLastError
    // still belongs to that step. The protected flag keeps the folder's inheritable entries out.
    if (!InitializeAcl(acl, sizeof access->acl, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, account) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, administrators) ||
        !InitializeSecurityDescriptor(&access->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&access->descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&access->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return failure("the access list", GetLastError(), error, size);
    return key_file_done;
}

namespace {

// Makes the last folder of path when it is missing.
void make_folder(const char *path)
{
    char folder[MAX_PATH + 1];
    copy_bounded(folder, path, sizeof folder);
    char *separator = nullptr;
    for (char *p = folder; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            separator = p;
    // Nothing to make for a bare name, for \key or for C:\key, whose parent is a root.
    // C:\keys\token is cut to C:\keys; only that one folder is made, so its own parent must exist.
    if (separator == nullptr || separator == folder || separator[-1] == ':')
        return;
    *separator = '\0';
    CreateDirectoryA(folder, nullptr);  // a failure shows in the create that follows
}

}  // namespace

KeyFileResult key_file_create(const char *path, const unsigned char *bytes, size_t count, const char *user,
                              const char *like, char *error, size_t size)
{
    copy_bounded(error, "", size);
    // The old key's own access list (its descriptor as the system gives
    // it), or a fresh one for the account named or running.
    alignas(void *) unsigned char old[4096];
    DWORD needed = 0;
    // Both fresh and old live to the end of the function, since attributes points into one of them
    // when the file is created.
    KeyAccess fresh;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    // A user given takes precedence over like. When the list of like cannot be read, because there
    // is no such file or its descriptor is larger than old, the fresh list for the running account
    // is used.
    if (user == nullptr && like != nullptr &&
        GetFileSecurityA(like, DACL_SECURITY_INFORMATION, old, sizeof old, &needed)) {
        // The copied list is marked protected, so that the new file adds nothing inherited from
        // its folder.
        if (!SetSecurityDescriptorControl(old, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return failure("the access list", GetLastError(), error, size);
        attributes.lpSecurityDescriptor = old;
    } else {
        KeyFileResult made = key_access_make(user, &fresh, error, size);
        if (made != key_file_done)
            return made;
        attributes.lpSecurityDescriptor = &fresh.descriptor;
    }
    make_folder(path);
    // The access list is in force from the moment the file exists, before a byte is written. The
    // handle can write although the list may grant the account only read, since access for the
    // creating handle is not checked against the new list. Share mode 0 keeps others from opening
    // the file meanwhile, and CREATE_NEW turns an existing path into key_file_exists.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return failure("CreateFile", GetLastError(), error, size);
    DWORD wrote = 0;
    KeyFileResult result = key_file_done;
    if (!WriteFile(file, bytes, static_cast<DWORD>(count), &wrote, nullptr) || wrote != count)
        result = failure("WriteFile", GetLastError(), error, size);
    else if (!FlushFileBuffers(file))
        result = failure("FlushFileBuffers", GetLastError(), error, size);
    // Closed before the delete, which the unshared handle would block. The error text was already
    // taken above, so neither call can disturb it.
    CloseHandle(file);
    if (result != key_file_done)
        DeleteFileA(path);
    return result;
}

KeyFileResult key_file_install(const char *from, const char *to, int replace, char *error, size_t size)
{
    copy_bounded(error, "", size);
    // Write-through makes the call return only once the move is on disk. Without the replace flag
    // an existing target fails the move and gives key_file_exists. Copying is not allowed either,
    // so from and to must lie on the same volume.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(from, to, flags))
        return failure("MoveFileEx", GetLastError(), error, size);
    return key_file_done;
}

int key_file_present(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

void key_file_remove(const char *path)
{
    // The result is ignored, so a missing file passes silently.
    DeleteFileA(path);
}

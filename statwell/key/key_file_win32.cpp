// Windows back end of the key file: the wide calls for every name
// (wide_text.h), CreateFile with CREATE_NEW and a protected access list of
// SIDs (the account may read, SYSTEM and Administrators have full
// control), a missing folder made with the same protection, MoveFileEx
// into place.
#include "statwell/key/key_access_win32.h"
#include "statwell/key/key_file.h"

#include <windows.h>

#include <sddl.h>

#include <cstring>

#include "common/text.h"
#include "common/wide_text.h"
#include "statwell/key/key_folder.h"
#include "statwell/system_error.h"

namespace {

// Counted in wide characters, not bytes, with one for the terminating zero.
enum { key_wide_size = MAX_PATH + 1 };

// The result for a failed step with the system's code, its text in error.
KeyFileResult failure(const char *step, DWORD code, char *error, size_t size)
{
    // The text is made for every code, whichever result follows. The code comes in as a value, so
    // callers can also pass one of their own, such as ERROR_FILENAME_EXCED_RANGE, which ends as
    // key_file_failed.
    describe_system_error(step, code, error, size);
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
        return key_file_exists;
    if (code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD || code == ERROR_WRITE_PROTECT)
        return key_file_no_permission;
    if (code == ERROR_NONE_MAPPED || code == ERROR_INVALID_SID)
        return key_file_no_user;
    return key_file_failed;
}

// The SID of the account the process runs as, into sid (size bytes).
KeyFileResult running_account(unsigned char *sid, DWORD size, char *error, size_t error_size)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return failure("OpenProcessToken", GetLastError(), error, error_size);
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed);
    // Read before CloseHandle, which may set a last error of its own.
    DWORD code = GetLastError();
    CloseHandle(token);
    if (!ok)
        return failure("GetTokenInformation", code, error, error_size);
    // This SID lies inside the local buffer, so it has to be copied out before returning.
    PSID user = reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid;
    if (!CopySid(size, sid, user))
        return failure("CopySid", GetLastError(), error, error_size);
    return key_file_done;
}

// The SID of the account named, or written as a SID string, into sid
// (size bytes).
KeyFileResult named_account(const char *name, unsigned char *sid, DWORD size, char *error, size_t error_size)
{
    wchar_t wide[512];
    // A name that cannot be converted is reported like one that no account has, as
    // key_file_no_user.
    if (wide_from_text(name, wide, sizeof wide / sizeof wide[0]) != 0)
        return failure("the account's name", ERROR_NONE_MAPPED, error, error_size);
    // The prefix alone decides: S-1-5-18 is converted without any account lookup, and a malformed
    // string after the prefix gives ERROR_INVALID_SID, thus key_file_no_user.
    if (starts_with_ignoring_case(name, "S-1-")) {
        PSID converted = nullptr;
        if (!ConvertStringSidToSidW(wide, &converted))
            return failure("ConvertStringSidToSid", GetLastError(), error, error_size);
        // The converted SID is the system's allocation, released with LocalFree once copied; the
        // error code is saved before that call.
        BOOL copied = CopySid(size, sid, converted);
        DWORD code = GetLastError();
        LocalFree(converted);
        return copied ? key_file_done : failure("CopySid", code, error, error_size);
    }
    // The lookup wants room for the domain's name too, though only the SID is used.
    wchar_t domain[256];
    DWORD domain_size = sizeof domain / sizeof domain[0];
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, wide, sid, &size, domain, &domain_size, &use))
        return failure("LookupAccountName", GetLastError(), error, error_size);
    return key_file_done;
}

// One well-known SID into sid (SECURITY_MAX_SID_SIZE bytes).
int well_known(WELL_KNOWN_SID_TYPE type, unsigned char *sid)
{
    DWORD size = SECURITY_MAX_SID_SIZE;
    return CreateWellKnownSid(type, nullptr, sid, &size) ? 0 : -1;
}

}  // namespace

// The descriptor keeps pointers to acl and owner inside the same KeyAccess. It must therefore stay
// in place as long as the descriptor is used; a plain copy would still point into the first one.
KeyFileResult key_access_make(const char *user, KeyAccessKind kind, KeyAccess *access, char *error, size_t size)
{
    unsigned char account[SECURITY_MAX_SID_SIZE];
    KeyFileResult found = user != nullptr ? named_account(user, account, sizeof account, error, size)
                                          : running_account(account, sizeof account, error, size);
    if (found != key_file_done)
        return found;
    unsigned char system[SECURITY_MAX_SID_SIZE];
    // Built directly in access, because the descriptor still points to it after the return. The
    // other two SIDs may be locals, since each entry added to the list holds its own copy.
    unsigned char *administrators = access->owner;
    if (well_known(WinLocalSystemSid, system) != 0 || well_known(WinBuiltinAdministratorsSid, administrators) != 0)
        return failure("CreateWellKnownSid", GetLastError(), error, size);
    DWORD inherit = kind == key_access_folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    DWORD reads = kind == key_access_folder ? FILE_GENERIC_READ | FILE_GENERIC_EXECUTE : FILE_GENERIC_READ;
    ACL *acl = reinterpret_cast<ACL *>(access->acl);
    // The chain stops at the first failure, so GetLastError belongs to that call. Order matters:
    // the list is initialised before its entries, the descriptor before its setters. The space
    // suffices for three entries with the longest SIDs: 8 + 3 * (12 + 68) = 248 bytes. The
    // protected flag keeps the parent folder's inheritable entries out.
    if (!InitializeAcl(acl, sizeof access->acl, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, reads, account) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, system) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, administrators) ||
        !InitializeSecurityDescriptor(&access->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&access->descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorOwner(&access->descriptor, administrators, FALSE) ||
        !SetSecurityDescriptorControl(&access->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return failure("the access list", GetLastError(), error, size);
    return key_file_done;
}

void key_access_without_owner(KeyAccess *access)
{
    SetSecurityDescriptorOwner(&access->descriptor, nullptr, FALSE);
}

namespace {

// Makes the last folder of path when it is missing, with the folder's
// protected list for user. Returns key_file_done when the folder is there.
KeyFileResult make_folder(const char *path, const char *user, char *error, size_t size)
{
    // One wide character takes at most three bytes in UTF-8, so 260 of them need 780 bytes and the
    // zero.
    char folder[MAX_PATH * 3 + 1];
    char name[MAX_PATH * 3 + 1];
    wchar_t wide[key_wide_size];
    if (key_path_split(path, folder, sizeof folder, name, sizeof name) != 0 ||
        wide_from_text(folder, wide, sizeof wide / sizeof wide[0]) != 0)
        return failure("the path", ERROR_FILENAME_EXCED_RANGE, error, size);
    // A folder already there keeps its own access list.
    if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES)
        return key_file_done;
    KeyAccess access;
    KeyFileResult made = key_access_make(user, key_access_folder, &access, error, size);
    if (made != key_file_done)
        return made;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &access.descriptor, FALSE};
    BOOL made_it = CreateDirectoryW(wide, &attributes);
    // A process whose token may not assign Administrators as owner gets this error. The attributes
    // point to the descriptor in access, so dropping the owner there is enough for the second try.
    if (!made_it && GetLastError() == ERROR_INVALID_OWNER) {
        key_access_without_owner(&access);
        made_it = CreateDirectoryW(wide, &attributes);
    }
    // Someone else may have made the folder since the check above; that counts as being there.
    if (!made_it && GetLastError() != ERROR_ALREADY_EXISTS)
        return failure("CreateDirectory", GetLastError(), error, size);
    return key_file_done;
}

// Writes the new file at fresh with the descriptor given (access's when
// it is that one, whose owner goes when the system refuses it); on failure
// nothing is left there.
KeyFileResult write_new(const wchar_t *fresh, PSECURITY_DESCRIPTOR descriptor, KeyAccess *access,
                        const unsigned char *bytes, size_t count, char *error, size_t size)
{
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    // Sharing mode 0 keeps others from opening the file while it is written. CREATE_NEW fails on a
    // leftover of that name, and the return below leaves it alone, since this call did not make
    // it.
    HANDLE file = CreateFileW(fresh, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only access's descriptor names an owner; the old key's was read with its access list alone.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_OWNER && descriptor == &access->descriptor) {
        key_access_without_owner(access);
        file = CreateFileW(fresh, GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE)
        return failure("CreateFile", GetLastError(), error, size);
    DWORD wrote = 0;
    KeyFileResult result = key_file_done;
    if (!WriteFile(file, bytes, static_cast<DWORD>(count), &wrote, nullptr) || wrote != count)
        result = failure("WriteFile", GetLastError(), error, size);
    else if (!FlushFileBuffers(file))
        result = failure("FlushFileBuffers", GetLastError(), error, size);
    // Closed before the deletion, which the unshared handle would otherwise block.
    CloseHandle(file);
    if (result != key_file_done)
        DeleteFileW(fresh);
    return result;
}

}  // namespace

KeyFileResult key_file_make(const char *path, const char *fresh, const unsigned char *bytes, size_t count,
                            const char *user, int replace, char *error, size_t size)
{
    copy_bounded(error, "", size);
    char fresh_path[MAX_PATH * 3 + 64];
    copy_bounded(fresh_path, path, sizeof fresh_path);
    wchar_t wide_path[key_wide_size];
    wchar_t wide_fresh[key_wide_size];
    // A path that is cut or too long is refused here, before anything is made on disk.
    if (!append_bounded(fresh_path, sizeof fresh_path, fresh) || wide_from_text(path, wide_path, key_wide_size) != 0 ||
        wide_from_text(fresh_path, wide_fresh, key_wide_size) != 0)
        return failure("the path", ERROR_FILENAME_EXCED_RANGE, error, size);
    // An early answer only: something may still appear at the path later, and the move at the end
    // then refuses it.
    if (!replace && GetFileAttributesW(wide_path) != INVALID_FILE_ATTRIBUTES)
        return failure("the path", ERROR_FILE_EXISTS, error, size);
    // The old key's own access list (its descriptor as the system gives
    // it), or a fresh one for the account named or running.
    alignas(void *) unsigned char old[4096];
    DWORD needed = 0;
    KeyAccess access;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // When the old list cannot be read, for instance because no file is there, the other branch
    // makes a list for the running account.
    if (replace && user == nullptr &&
        GetFileSecurityW(wide_path, DACL_SECURITY_INFORMATION, old, sizeof old, &needed)) {
        // Without this flag the new file could also take on entries inherited from its folder.
        if (!SetSecurityDescriptorControl(old, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return failure("the access list", GetLastError(), error, size);
        descriptor = old;
    } else {
        // Done before make_folder, so an unknown account fails without leaving a new folder
        // behind.
        KeyFileResult made = key_access_make(user, key_access_file, &access, error, size);
        if (made != key_file_done)
            return made;
        descriptor = &access.descriptor;
    }
    KeyFileResult result = make_folder(path, user, error, size);
    if (result == key_file_done)
        result = write_new(wide_fresh, descriptor, &access, bytes, count, error, size);
    if (result != key_file_done)
        return result;
    // Write-through makes the call return only once the move is on disk. Without replace, an
    // existing target makes it fail, which becomes key_file_exists.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(wide_fresh, wide_path, flags)) {
        result = failure("MoveFileEx", GetLastError(), error, size);
        // The error is already recorded, so this deletion cannot disturb it.
        DeleteFileW(wide_fresh);
    }
    return result;
}

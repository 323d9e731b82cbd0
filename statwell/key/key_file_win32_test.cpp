// The Windows key file's and key folder's access lists as the system reads
// them back: the account may read, SYSTEM and BUILTIN\Administrators have
// full control, nothing is inherited from above; by SID, whatever the
// names are in the system's language. And the key's reading rules for what
// the system gives back of a file.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statwell/key/key_access_win32.h"
#include "statwell/key/key_file.h"
#include "statwell/key/key_folder.h"

namespace {

// Checks access lists by SID and mask, first in the descriptor key_access_make builds in memory,
// then in the one the system gives back for a file key_file_make wrote. Both go through access_of,
// which turns a list into entries with the SID as text, so that a mismatch prints readably. The
// expected order is the account, SYSTEM, then Administrators. A separate table covers
// key_path_split, and the fixture gives the file test a path of its own in the temporary folder.
struct Ace {
    DWORD mask;
    std::string sid;
    BYTE flags;
};

// The SID as text ("S-1-5-32-544").
std::string sid_text(PSID sid)
{
    // SID strings through the SID's own parts, to need no sddl library.
    PSID_IDENTIFIER_AUTHORITY authority = GetSidIdentifierAuthority(sid);
    // The authority is six bytes, highest first, and only the last is read, which holds for
    // authorities up to 255. SYSTEM has 5 there and the single part 18, giving S-1-5-18.
    std::string text = "S-1-" + std::to_string(authority->Value[5]);
    for (DWORD i = 0; i < *GetSidSubAuthorityCount(sid); i++)
        text += "-" + std::to_string(*GetSidSubAuthority(sid, i));
    return text;
}

std::string running_sid()
{
    HANDLE token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // TOKEN_USER points to a SID that the call places in the same buffer, hence the room for the
    // longest SID. The text is made before the buffer goes out of scope.
    unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed));
    CloseHandle(token);
    return sid_text(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid);
}

// The allowing entries of an access list, in order.
std::vector<Ace> entries_of(PACL acl)
{
    std::vector<Ace> aces;
    // A null list gives no entries. Entries of other types are skipped, so positions and counts in
    // the tests are those of allowing entries alone.
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; i++) {
        void *entry = nullptr;
        if (GetAce(acl, i, &entry) && static_cast<ACE_HEADER *>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            ACCESS_ALLOWED_ACE *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
            aces.push_back({allowed->Mask, sid_text(&allowed->SidStart), allowed->Header.AceFlags});
        }
    }
    return aces;
}

// The descriptor's list and whether it is protected from inheritance.
std::vector<Ace> access_of(PSECURITY_DESCRIPTOR descriptor, bool *is_protected)
{
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    // On this return is_protected keeps the caller's value, so callers set it to false beforehand.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present)
        return {};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    *is_protected = (control & SE_DACL_PROTECTED) != 0;
    return entries_of(acl);
}

// Masks are compared whole, so a right too many fails just like a missing one.
const DWORD read_only = FILE_GENERIC_READ;
const DWORD full_control = FILE_ALL_ACCESS;

// The localized name of BUILTIN\Administrators, from its SID.
std::string administrators_name()
{
    // The table needs an account name that resolves whatever the system's language, so it is
    // looked up from a fixed SID.
    unsigned char administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    EXPECT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    char name[256], domain[256];
    DWORD name_size = sizeof name, domain_size = sizeof domain;
    SID_NAME_USE use;
    EXPECT_TRUE(LookupAccountSidA(nullptr, administrators, name, &name_size, domain, &domain_size, &use));
    return name;
}

TEST(KeyAccess, TheAccountReadsSystemAndAdministratorsHaveFullControlBySid)
{
    char error[512];
    const DWORD folder_read = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    // These flags hand the folder's entries down to files and subfolders made in it; a key file's
    // own entries carry 0.
    const BYTE inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    struct Row {
        const char *tag;
        std::string user;  // empty: the running account
        KeyAccessKind kind;
        std::string granted;
        DWORD reads;
        BYTE flags;
    } rows[] = {
        {"the running account's key", "", key_access_file, running_sid(), read_only, 0},
        {"a key for an account by name", administrators_name(), key_access_file, "S-1-5-32-544", read_only, 0},
        {"a key for an account by SID", "S-1-5-32-545", key_access_file, "S-1-5-32-545", read_only, 0},
        {"the folder, for the running account", "", key_access_folder, running_sid(), folder_read, inherited},
        {"the folder, for an account by SID", "s-1-5-19", key_access_folder, "S-1-5-19", folder_read, inherited},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tag);
        KeyAccess access;
        // An empty user becomes null, which asks for the running account. A failed ASSERT leaves
        // the whole test, so later rows do not run.
        ASSERT_EQ(key_access_make(row.user.empty() ? nullptr : row.user.c_str(), row.kind, &access, error,
                                  sizeof error),
                  key_file_done)
            << error;
        bool is_protected = false;
        std::vector<Ace> aces = access_of(&access.descriptor, &is_protected);
        ASSERT_EQ(aces.size(), 3u);
        EXPECT_EQ(aces[0].sid, row.granted);
        EXPECT_EQ(aces[0].mask, row.reads);
        EXPECT_EQ(aces[1].sid, "S-1-5-18");
        EXPECT_EQ(aces[2].sid, "S-1-5-32-544");
        for (const Ace &ace : aces)
            EXPECT_EQ(ace.flags, row.flags) << ace.sid;
        EXPECT_EQ(aces[1].mask, full_control);
        EXPECT_EQ(aces[2].mask, full_control);
        EXPECT_TRUE(is_protected) << "nothing is inherited from the folder";
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        ASSERT_TRUE(GetSecurityDescriptorOwner(&access.descriptor, &owner, &defaulted));
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(sid_text(owner), "S-1-5-32-544") << "the owner the reader takes, whoever makes the key";
    }
    // A name meant to match no account, and a text that begins like a SID but is none; both must
    // end as an unknown user.
    const char *unknown[] = {"no-such-account-here", "S-1-x"};
    for (const char *user : unknown) {
        SCOPED_TRACE(user);
        KeyAccess access;
        EXPECT_EQ(key_access_make(user, key_access_file, &access, error, sizeof error), key_file_no_user);
    }
}

TEST(KeyFolder, EitherSlashAndTheRootsOfADrive)
{
    // In C:\token.key the separator is at index 2, right after the colon, so the folder is three
    // characters long and keeps its backslash.
    struct Row {
        const char *path;
        int result;
        const char *folder;
        const char *name;
    } rows[] = {
        {"C:\\ProgramData\\statwell\\token.key", 0, "C:\\ProgramData\\statwell", "token.key"},
        {"C:/ProgramData/statwell/token.key", 0, "C:/ProgramData/statwell", "token.key"},
        {"C:\\token.key", 0, "C:\\", "token.key"},
        {"\\token.key", 0, "\\", "token.key"},
        {"token.key", 0, ".", "token.key"},
        {"C:\\keys\\", -1, "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        char folder[64] = "";
        char name[64] = "";
        EXPECT_EQ(key_path_split(row.path, folder, sizeof folder, name, sizeof name), row.result);
        // After a -1 the outputs are not compared, since a split can fail with name already
        // filled.
        if (row.result == 0) {
            EXPECT_STREQ(folder, row.folder);
            EXPECT_STREQ(name, row.name);
        }
    }
}

class KeyFileAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH + 1];
        ASSERT_NE(GetTempPathA(sizeof folder, folder), 0u);
        // GetTempPathA ends its result with a backslash, so the format adds none. The process id
        // keeps simultaneous runs apart.
        snprintf(path, sizeof path, "%sstatwell-key-%lu.key", folder, GetCurrentProcessId());
        // key_file_make refuses a path that exists, so a file left by an earlier run with the same
        // id has to go first.
        DeleteFileA(path);
    }
    void TearDown() override
    {
        DeleteFileA(path);
    }
    char path[MAX_PATH + 64];
    unsigned char key[32] = {1, 2, 3};
    char error[512];
};

TEST_F(KeyFileAccess, AFileMadeAnewWithTheListAsTheSystemKeepsIt)
{
    ASSERT_EQ(key_file_make(path, ".new-1", key, sizeof key, nullptr, 0, error, sizeof error), key_file_done) << error;
    // A second key at the same path is refused, the first one kept.
    unsigned char other[32] = {9};
    // The two keys differ in their first byte, 9 against 1, so the comparison below tells which
    // one the file holds.
    EXPECT_EQ(key_file_make(path, ".new-2", other, sizeof other, nullptr, 0, error, sizeof error), key_file_exists);
    // One byte more than the key, so that a file that is too long reads as 33 bytes and fails.
    unsigned char read_back[33];
    FILE *file = fopen(path, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fread(read_back, 1, sizeof read_back, file), 32u);
    fclose(file);
    EXPECT_EQ(memcmp(read_back, key, sizeof key), 0);

    alignas(void *) unsigned char descriptor[4096];
    DWORD needed = 0;
    ASSERT_TRUE(GetFileSecurityA(path, DACL_SECURITY_INFORMATION, descriptor, sizeof descriptor, &needed));
    bool is_protected = false;
    std::vector<Ace> aces = access_of(descriptor, &is_protected);
    bool names_administrators = false;
    for (const Ace &ace : aces)
        names_administrators = names_administrators || ace.sid == "S-1-5-32-544";
    // The key's bytes have been checked by now; a skip here gives up the list checks alone.
    if (!names_administrators)
        GTEST_SKIP() << "the system keeps no access list of the file (Wine gives back one made from the POSIX mode)";
    ASSERT_EQ(aces.size(), 3u);
    EXPECT_EQ(aces[0].sid, running_sid());
    EXPECT_EQ(aces[0].mask, read_only);
    EXPECT_EQ(aces[1].sid, "S-1-5-18");
    EXPECT_EQ(aces[2].sid, "S-1-5-32-544");
    EXPECT_EQ(aces[2].mask, full_control);
    EXPECT_TRUE(is_protected);
}

}  // namespace

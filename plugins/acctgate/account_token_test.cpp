// The Windows account layer's group check on a real token: this process's
// own, duplicated as the impersonation token a network logon gives.
// Wine's logon gives no token to read, so this is where the membership
// through the token can be seen under Wine.
#include "plugins/acctgate/account.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(AccountToken, MembershipFromTheTokenWithTheNameAsTheSystemWritesIt)
{
    HANDLE process_token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token));
    HANDLE token = nullptr;
    ASSERT_TRUE(DuplicateToken(process_token, SecurityIdentification, &token));
    CloseHandle(process_token);
    AccountLogon logon = {token};
    AccountGroups groups = {nullptr, 0};
    ASSERT_EQ(account_local_groups("whoever", &logon, &groups), 0);
    // Wine's user, like an administrator's, is in the local Administrators.
    // The system would take a name in another letter case; the check does
    // not. Only local groups count.
    struct Case {
        const char *tag;
        const char *group;
        int member;
    } cases[] = {
        {"local group", "Administrators", 1},
        {"with its domain", "BUILTIN\\Administrators", 1},
        {"other case", "administrators", 0},
        {"other case with its domain", "BUILTIN\\administrators", 0},
        {"another domain", "OTHER\\Administrators", 0},
        {"well-known group, no local one", "Everyone", 0},
        {"no such group", "No Such Group Here", 0},
        {"empty", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(account_groups_include(&groups, c.group), c.member);
    }
    account_release_groups(&groups);
    account_release_logon(&logon);
    EXPECT_EQ(logon.token, nullptr);
}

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
    struct Case {
        const char *group;
        int member;
    } cases[] = {
        {"Administrators", 1},
        {"BUILTIN\\Administrators", 1},
        {"administrators", 0},          // the system would take it; the check does not
        {"BUILTIN\\administrators", 0},
        {"OTHER\\Administrators", 0},
        {"No Such Group Here", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(account_groups_include(&groups, c.group), c.member);
    }
    account_release_groups(&groups);
    account_release_logon(&logon);
    EXPECT_EQ(logon.token, nullptr);
}

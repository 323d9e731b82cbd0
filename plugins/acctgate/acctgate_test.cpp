// The authenticator's exports and account check over a stand-in account
// layer that records what reaches it.
#include "plugins/acctgate/account.h"
#include "plugins/acctgate/account_setup.h"
#include "plugins/acctgate/setup_check.h"
#include "plugins/plugin_api.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Stands in for the account layer: the fields ending in _result, _presence or _access and the
// groups list are answers a test sets beforehand, while the others record the calls made. The
// defaults let every step succeed, so a case changes just what it is about.
struct Layer {
    int logons = 0;
    std::string logon_user, logon_domain, logon_password;
    bool logon_result = true;
    int group_lists = 0;
    std::string groups_user;
    bool groups_result = true;
    std::vector<std::string> groups;
    // Counts lists given back, to be compared with group_lists: a list handed out but not released
    // shows as a difference.
    int released = 0;
    AccountPresence group_presence = account_present;
    AccountPresence service_presence = account_present;
    AccountPresence hash_access = account_present;
    std::string asked_group;
};
Layer layer;

// Passed as the cookie of a request. The count tells a missing or doubled reply from a right one,
// which the last text alone could not.
struct Replies {
    int count = 0;
    std::string last;
};

int PLUGIN_CALL record_reply(void *cookie, const char *reply)
{
    Replies *replies = static_cast<Replies *>(cookie);
    replies->count++;
    // Copied into a string, so the text can be compared after the callback has returned.
    replies->last = reply;
    return 0;
}

// One request; checks that the reply came exactly once and returns it.
std::string authenticate(const char *user, const char *password)
{
    // A local is enough as cookie because Authenticate calls the callback before it returns.
    Replies replies;
    EXPECT_EQ(Authenticate(user, password, &replies, record_reply), 0);
    EXPECT_EQ(replies.count, 1);
    return replies.last;
}

void reset_layer()
{
    layer = Layer();
    layer.groups = {"users", "Proxy Users"};
}

} // namespace

// Keeps copies of what arrives. Strings cannot be assigned from null, so a null user or password
// must be refused before this point.
int account_logon(const char *user, const char *domain, const char *password)
{
    layer.logons++;
    layer.logon_user = user;
    layer.logon_domain = domain;
    layer.logon_password = password;
    return layer.logon_result;
}

// A failure is a nonzero return with the groups argument left untouched. On success entries points
// at the layer's own vector, so nothing is allocated and the layer must not be reset before the
// release.
int account_local_groups(const char *whole_user, AccountGroups *groups)
{
    layer.group_lists++;
    layer.groups_user = whole_user;
    if (!layer.groups_result)
        return 5;
    groups->entries = &layer.groups;
    groups->count = layer.groups.size();
    return 0;
}

// Compares whole names with case counting, so "Proxy" and "proxy users" both fail against "Proxy
// Users".
int account_groups_include(const AccountGroups *groups, const char *group)
{
    for (const std::string &name : *static_cast<std::vector<std::string> *>(groups->entries))
        if (name == group)
            return 1;
    return 0;
}

void account_release_groups(AccountGroups *groups)
{
    // A release with nothing listed is not counted, so the expected number stays 0 when the
    // listing failed.
    if (groups->entries != nullptr)
        layer.released++;
    groups->entries = nullptr;
    groups->count = 0;
}

AccountPresence account_group_presence(const char *group)
{
    // The name is never null here: setup_check asks about a group only after ruling out null,
    // empty and overlong names.
    layer.asked_group = group;
    return layer.group_presence;
}

AccountPresence account_service_presence(char *where, size_t size)
{
    // The path is filled in just for the missing state, the one in which setup_check prints it.
    snprintf(where, size, "%s", layer.service_presence == account_missing ? "/etc/pam.d/acctgate" : "");
    return layer.service_presence;
}

AccountPresence account_hash_access(char *runner, size_t size, char *hashes, size_t hashes_size)
{
    bool missing = layer.hash_access == account_missing;
    snprintf(runner, size, "%s", missing ? "proxy" : "");
    snprintf(hashes, hashes_size, "%s", missing ? "/etc/shadow" : "");
    return layer.hash_access;
}

// Runs first, while no Init has happened in this process.
TEST(AcctgateBeforeInit, RefusesWithoutLogon)
{
    reset_layer();
    EXPECT_EQ(authenticate("alice", "secret"), "ERR");
    // With the group still null the refusal must come before the password is tried, not merely end
    // in "ERR".
    EXPECT_EQ(layer.logons, 0);
}

TEST(Acctgate, UserStringReachesLogonAndGroupList)
{
    // The string splits at its first backslash: "A\B\C" logs on user "B\C" in domain "A". A name
    // without one gets the domain ".". The group list is asked with the whole string, except that
    // a leading ".\" is dropped.
    struct Case {
        const char *tag, *user_string, *user, *domain, *groups_user;
    } cases[] = {
        {"bare name", "alice", "alice", ".", "alice"},
        {"domain", "DOM\\alice", "alice", "DOM", "DOM\\alice"},
        {"second backslash stays in the name", "A\\B\\C", "B\\C", "A", "A\\B\\C"},
        {"empty domain", "\\alice", "alice", "", "\\alice"},
        {"explicit local domain: groups of the bare name", ".\\alice", "alice", ".", "alice"},
        {"ends in its only backslash", "DOM\\", "", "DOM", "DOM\\"},
    };
    ASSERT_EQ(Init("Proxy Users"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        reset_layer();
        // The layer refuses an empty user name itself; here it accepts all.
        EXPECT_EQ(authenticate(c.user_string, "pass word"), "OK");
        EXPECT_EQ(layer.logons, 1);
        EXPECT_EQ(layer.logon_user, c.user);
        EXPECT_EQ(layer.logon_domain, c.domain);
        EXPECT_EQ(layer.logon_password, "pass word");
        EXPECT_EQ(layer.groups_user, c.groups_user);
        EXPECT_EQ(layer.released, 1);
    }
}

TEST(Acctgate, RefusalsBeforeAnyLogon)
{
    // The two sides of the limit: 255 bytes pass, 256 are refused.
    std::string user_255(255, 'u'), user_256(256, 'u');
    struct Case {
        const char *tag, *user, *password;
    } cases[] = {
        {"empty user", "", "secret"},
        {"empty password", "alice", ""},
        {"null user", nullptr, "secret"},
        {"null password", "alice", nullptr},
        {"user string over 255 bytes", user_256.c_str(), "secret"},
    };
    ASSERT_EQ(Init("Proxy Users"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        reset_layer();
        EXPECT_EQ(authenticate(c.user, c.password), "ERR");
        // The reply alone would not tell an early refusal from a failed logon; the zero count
        // does.
        EXPECT_EQ(layer.logons, 0);
    }
    reset_layer();
    EXPECT_EQ(authenticate(user_255.c_str(), "secret"), "OK");
    EXPECT_EQ(layer.logon_user, user_255);
}

TEST(Acctgate, GroupNameLimit)
{
    std::string group_255(255, 'g'), group_256(256, 'g');
    reset_layer();
    // Both names are listed as groups of the user, so the refusal of the longer one below can come
    // only from its length.
    layer.groups = {group_255, group_256};
    ASSERT_EQ(Init(group_255.c_str()), 0);
    EXPECT_EQ(authenticate("alice", "secret"), "OK");

    reset_layer();
    layer.groups = {group_255, group_256};
    // Init still returns 0 for a name it cannot use; the refusal shows at the request.
    ASSERT_EQ(Init(group_256.c_str()), 0);
    EXPECT_EQ(authenticate("alice", "secret"), "ERR");
    EXPECT_EQ(layer.logons, 0);
}

TEST(Acctgate, MembershipDecidesAndTheListIsAlwaysReleased)
{
    // The last two columns follow how far a request gets: a refused logon asks for no list (0, 0),
    // a failed listing leaves nothing to release (1, 0), and any list obtained is released whether
    // or not the user is a member (1, 1).
    struct Case {
        const char *tag, *group;
        bool logon, groups;
        const char *reply;
        int group_lists, released;
    } cases[] = {
        {"member", "Proxy Users", true, true, "OK", 1, 1},
        {"member, first name of the list", "users", true, true, "OK", 1, 1},
        {"letter case differs", "proxy users", true, true, "ERR", 1, 1},
        {"a prefix of a listed name", "Proxy", true, true, "ERR", 1, 1},
        {"not a member", "admins", true, true, "ERR", 1, 1},
        {"logon refused: no list asked", "Proxy Users", false, true, "ERR", 0, 0},
        {"list unavailable", "Proxy Users", true, false, "ERR", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        reset_layer();
        // Set after reset_layer, which would put both back to true.
        layer.logon_result = c.logon;
        layer.groups_result = c.groups;
        ASSERT_EQ(Init(c.group), 0);
        EXPECT_EQ(authenticate("alice", "secret"), c.reply);
        EXPECT_EQ(layer.group_lists, c.group_lists);
        EXPECT_EQ(layer.released, c.released);
    }
}

TEST(Acctgate, LaterInitReplacesTheGroup)
{
    reset_layer();
    ASSERT_EQ(Init("admins"), 0);
    ASSERT_EQ(Init("users"), 0);
    EXPECT_EQ(authenticate("alice", "secret"), "OK");
    // Going back to a group the user lacks shows that "users" was replaced rather than kept beside
    // it.
    ASSERT_EQ(Init("admins"), 0);
    EXPECT_EQ(authenticate("alice", "secret"), "ERR");
}

TEST(AcctgateSetup, OneLinePerProblem)
{
    std::string group_256(256, 'g');
    struct Case {
        const char *tag, *group;
        AccountPresence group_presence, service_presence;
        std::vector<std::string> lines;
        // Last and with a default, so that rows not about the hashes can leave it out.
        AccountPresence hash_access = account_present;
    } cases[] = {
        {"all in order", "proxyusers", account_present, account_present, {}},
        {"cannot tell is no problem", "proxyusers", account_unknown, account_unknown, {}},
        {"group missing",
         "proxyusers",
         account_missing,
         account_present,
         {"acctgate: group \"proxyusers\" does not exist; every user is refused"}},
        {"service missing",
         "proxyusers",
         account_present,
         account_missing,
         {"acctgate: PAM service \"acctgate\" does not exist (no /etc/pam.d/acctgate); "
          "PAM checks users with its \"other\" service instead"}},
        {"empty group, service missing",
         "",
         account_present,
         account_missing,
         {"acctgate: no group name configured; every user is refused",
          "acctgate: PAM service \"acctgate\" does not exist (no /etc/pam.d/acctgate); "
          "PAM checks users with its \"other\" service instead"}},
        {"group name too long",
         group_256.c_str(),
         account_present,
         account_present,
         {"acctgate: the group name is longer than 255 bytes; every user is refused"}},
        {"password hashes cannot be read",
         "proxyusers",
         account_present,
         account_present,
         {"acctgate: PAM checks passwords with pam_unix, which cannot read /etc/shadow as the proxy's user "
          "\"proxy\"; only that user's own password can be checked and every other user is refused; add \"proxy\" "
          "to the group shadow (adduser proxy shadow) and restart the proxy"},
         account_missing},
        {"cannot tell whether the hashes can be read",
         "proxyusers",
         account_present,
         account_present,
         {},
         account_unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        reset_layer();
        layer.group_presence = c.group_presence;
        layer.service_presence = c.service_presence;
        layer.hash_access = c.hash_access;
        testing::internal::CaptureStderr();
        ASSERT_EQ(Init(c.group), 0);
        std::string written = testing::internal::GetCapturedStderr();
        std::string expected;
        // The lines are compared as one text, so their order counts too: the group's problem comes
        // before the service's.
        for (const std::string &line : c.lines)
            expected += line + "\n";
        EXPECT_EQ(written, expected);
        // Requests add nothing, whatever the set-up.
        testing::internal::CaptureStderr();
        // The reply is ignored, since several of these groups refuse the user; only what reaches
        // standard error matters.
        authenticate("alice", "secret");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Loading the password file and checking a user's password against it.
#include "plugins/passfold/password_file.h"

#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/memory.h"
#include "common/text.h"
#include "plugins/passfold/diagnostics.h"
#include "plugins/passfold/file_contents.h"
#include "plugins/passfold/file_status.h"
#include "plugins/passfold/hash_check.h"
#include "plugins/passfold/hash_survey.h"
#include "plugins/passfold/password_text.h"
#include "plugins/passfold/traditional_crypt.h"
#include "plugins/passfold/unread_forms.h"
#include "plugins/passfold/user_table.h"
#include "plugins/plugin_api.h"

namespace {

// The path of the last Init (null before any), the table of the last load
// (null before any), the file's status at that load, and the hash an
// unknown user's password is checked against (null for an empty table).
char *password_file = nullptr;
UserTable *users = nullptr;
FileStatus loaded_status = {};
char *dummy_hash = nullptr;

const size_t message_size = 1024;

// Whether password matches the stored hash: the 13-character traditional
// form by our own crypt, every other form by the hash-check back end.
int password_matches(const char *password, const char *hash)
{
    if (strlen(hash) == traditional_crypt_size - 1)
        return strcmp(traditional_crypt(password, hash), hash) == 0;
    return hash_check(password, hash);
}

// Says, once per file that holds more than one (form, cost), how many users
// a refusal's time can tell apart from the rest: their check takes another
// time than the dummy's, the hash of the first user of the commonest
// (form, cost). Never a name or a hash.
void diagnose_forms(const char *path, const HashSurvey &survey)
{
    const HashSurveyForm *commonest = hash_survey_commonest(&survey);
    if (commonest == nullptr || commonest->users == survey.users) {
        diagnose_clear(topic_hash_forms);
        return;
    }
    uint32_t others = survey.users - commonest->users;
    char form[sizeof commonest->form.scheme + sizeof commonest->form.cost + 20];
    if (commonest->form.scheme[0] == '\0')
        copy_bounded(form, "traditional crypt", sizeof form);
    else if (!commonest->readable)
        copy_bounded(form, "a form this build does not read", sizeof form);
    else
        snprintf(form, sizeof form, "%s%s%s", commonest->form.scheme, commonest->form.cost[0] != '\0' ? " " : "",
                 commonest->form.cost);
    char text[message_size];
    snprintf(text, sizeof text,
             "password file %s: %u of %u users have a hash of another form or cost than the commonest (%s, "
             "which an unknown name is checked against); the time of a refusal can tell those users apart",
             path, others, survey.users, form);
    diagnose(topic_hash_forms, text);
}

void append_count(char *text, size_t size, uint32_t count, const char *what)
{
    size_t used = strlen(text);
    if (used < size)
        snprintf(text + used, size - used, "%s%u line%s %s", used > 0 ? ", " : "", count, count == 1 ? "" : "s", what);
}

// Says which lines cannot be used, by kind and number, never their text.
void diagnose_lines(const char *path, const PasswordText &found, uint32_t unread)
{
    char kinds[message_size] = "";
    if (found.without_hash > 0)
        append_count(kinds, sizeof kinds, found.without_hash, "without a hash");
    if (found.overlong > 0)
        append_count(kinds, sizeof kinds, found.overlong, "longer than 8191 characters");
    if (unread > 0)
        append_count(kinds, sizeof kinds, unread, "with a hash in a form this build does not read");
    if (kinds[0] == '\0') {
        diagnose_clear(topic_file_lines);
        return;
    }
    char text[message_size];
    snprintf(text, sizeof text, "password file %s: ignored %s", path, kinds);
    diagnose(topic_file_lines, text);
}

void release_table(void)
{
    if (users != nullptr)
        user_table_release(users);
    users = nullptr;
    xrelease(dummy_hash);
    dummy_hash = nullptr;
}

// Replaces users by a table built from the file at path; a file that cannot
// be opened or read, or that is not a regular file, gives an empty table.
void load_password_file(const char *path)
{
    release_table();
    size_t length = 0;
    char *text = nullptr;
    FileContentsOutcome outcome = read_file_contents(path, password_file_limit, &text, &length);
    if (outcome != contents_read) {
        char message[message_size];
        snprintf(message, sizeof message, "cannot read password file %s: %s; every user is refused until it changes",
                 path, outcome == contents_not_regular ? "not a regular file" : describe_errno());
        diagnose(topic_file_access, message);
        users = user_table_build("", 0, 0, password_table_buckets);
        return;
    }
    diagnose_clear(topic_file_access);
    PasswordText found;
    HashSurvey survey = {};
    parse_password_text(text, length, &found, hash_survey_add, &survey);
    const HashSurveyForm *commonest = hash_survey_commonest(&survey);
    dummy_hash = commonest != nullptr ? xstrdup(commonest->first) : nullptr;
    diagnose_lines(path, found, survey.unread);
    unread_forms_say(path, survey);
    diagnose_forms(path, survey);
    users = user_table_build(text, found.packed_bytes, found.users, password_table_buckets);
    xrelease(text);
}

int same_status(const FileStatus &a, const FileStatus &b)
{
    return a.device == b.device && a.identity == b.identity && a.size == b.size && a.seconds == b.seconds &&
           a.nanoseconds == b.nanoseconds && a.change_seconds == b.change_seconds &&
           a.change_nanoseconds == b.change_nanoseconds;
}

}  // namespace

void store_password_file(const char *path)
{
    char *copy = xstrdup(path);
    xrelease(password_file);
    password_file = copy;
}

void release_password_file(void)
{
    xrelease(password_file);
    password_file = nullptr;
}

void release_users(void)
{
    release_table();
    loaded_status = FileStatus{};
}

const char *authenticate_user(const char *user, const char *password)
{
    if (password_file == nullptr || user == nullptr || password == nullptr)
        return plugin_reply_err;

    FileStatus status;
    if (file_status(password_file, &status) == 0) {
        // A file stamped at the epoch still loads once: no table yet means no load yet.
        if (users == nullptr || !same_status(status, loaded_status)) {
            load_password_file(password_file);
            loaded_status = status;
        } else {
            // Found again as loaded: a later disappearance is said again.
            diagnose_clear(topic_file_access);
        }
    } else {
        char message[message_size];
        snprintf(message, sizeof message, "cannot find password file %s: %s; %s", password_file, describe_errno(),
                 users != nullptr ? "the users of the last load stay in force" : "every user is refused");
        diagnose(topic_file_access, message);
    }

    const char *hash = users != nullptr ? user_table_find(users, user) : nullptr;
    if (hash == nullptr) {
        // An unknown user costs what a known one with a wrong password does.
        if (dummy_hash != nullptr)
            password_matches(password, dummy_hash);
        return plugin_reply_err;
    }
    return password_matches(password, hash) ? plugin_reply_ok : plugin_reply_err;
}

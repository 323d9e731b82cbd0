// Loading the password file and checking a user's password against it.
#include "plugins/passfold/password_file.h"

#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/memory.h"
#include "plugins/passfold/diagnostics.h"
#include "plugins/passfold/file_contents.h"
#include "plugins/passfold/file_status.h"
#include "plugins/passfold/hash_check.h"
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

// The length of the tag that, with its length, gives the form of a hash as
// far as the cost of checking it goes: the scheme between the first two
// "$" and, for bcrypt, its cost ("$2b$10$"); the "{...}" tag of htpasswd's
// SHA-1; nothing for the traditional form.
size_t hash_tag_length(const char *hash, size_t length)
{
    size_t tag = 0;
    if (hash[0] == '$') {
        const char *second = strchr(hash + 1, '$');
        tag = second != nullptr ? static_cast<size_t>(second - hash) + 1 : 1;
        if (hash[1] == '2' && tag + 3 <= length)
            tag += 3;
    } else if (hash[0] == '{') {
        const char *close = strchr(hash, '}');
        tag = close != nullptr ? static_cast<size_t>(close - hash) + 1 : 1;
    }
    return tag;
}

// What the hashes of a load tell: how many have a form that no check here
// reads, and the forms by number of users, to pick the dummy hash from.
// Forms past the eighth are not counted.
struct HashSurvey {
    uint32_t unread;
    UnreadForms unread_forms;
    int known;
    struct Form {
        const char *first;
        size_t length, tag;
        uint32_t users;
    } forms[8];
};

void survey_hash(const char *hash, size_t length, void *context)
{
    HashSurvey *survey = static_cast<HashSurvey *>(context);
    if (length != traditional_crypt_size - 1 && !hash_check_reads(hash)) {
        survey->unread++;
        unread_forms_add(&survey->unread_forms, hash, length);
    }
    size_t tag = hash_tag_length(hash, length);
    HashSurvey::Form *form = survey->forms;
    HashSurvey::Form *end = survey->forms + survey->known;
    while (form < end && !(form->length == length && form->tag == tag && memcmp(form->first, hash, tag) == 0))
        form++;
    if (form == end) {
        if (survey->known == 8)
            return;
        *form = HashSurvey::Form{hash, length, tag, 0};
        survey->known++;
    }
    form->users++;
}

// The dummy hash: that of the first user of the commonest form, so that
// refusing an unknown user costs what refusing a known one with a wrong
// password costs; null when there is no user.
char *choose_dummy_hash(const HashSurvey &survey)
{
    if (survey.known == 0)
        return nullptr;
    int commonest = 0;
    for (int f = 1; f < survey.known; f++) {
        if (survey.forms[f].users > survey.forms[commonest].users)
            commonest = f;
    }
    return xstrdup(survey.forms[commonest].first);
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
// be opened or read gives an empty table.
void load_password_file(const char *path, uint64_t size_hint)
{
    release_table();
    size_t length = 0;
    char *text = read_file_contents(path, size_hint, password_file_limit, &length);
    if (text == nullptr) {
        char message[message_size];
        snprintf(message, sizeof message, "cannot read password file %s: %s; every user is refused until it changes",
                 path, describe_errno());
        diagnose(topic_file_access, message);
        users = user_table_build("", 0, 0, password_table_buckets);
        return;
    }
    diagnose_clear(topic_file_access);
    PasswordText found;
    HashSurvey survey = {};
    parse_password_text(text, length, &found, survey_hash, &survey);
    dummy_hash = choose_dummy_hash(survey);
    diagnose_lines(path, found, survey.unread);
    unread_forms_say(path, survey.unread_forms);
    users = user_table_build(text, found.packed_bytes, found.users, password_table_buckets);
    xrelease(text);
}

int same_status(const FileStatus &a, const FileStatus &b)
{
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds && a.size == b.size;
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
            load_password_file(password_file, status.size);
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

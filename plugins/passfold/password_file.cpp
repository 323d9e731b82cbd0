// Loading the password file and checking a user's password against it.
#include "plugins/passfold/password_file.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "plugins/passfold/file_status.h"
#include "plugins/passfold/traditional_crypt.h"
#include "plugins/plugin_api.h"

char *password_file = nullptr;
UserTable *users = nullptr;
int64_t last_modified = 0;

namespace {

int is_field_separator(char c)
{
    return c == ':' || c == '\n' || c == '\r';
}

// Returns the next field from *cursor, terminated in place, and moves the
// cursor past it. Separators before the field are skipped and a run of them
// counts as one, so a field is never empty; null when none is left.
char *next_password_field(char **cursor)
{
    char *start = *cursor;
    while (*start != '\0' && is_field_separator(*start))
        start++;
    if (*start == '\0') {
        *cursor = start;
        return nullptr;
    }
    char *end = start;
    while (*end != '\0' && !is_field_separator(*end))
        end++;
    if (*end != '\0')
        *end++ = '\0';
    *cursor = end;
    return start;
}

// Comments, indented lines and empty lines are ignored whole.
int is_ignored_line(const char *line)
{
    char first = line[0];
    return first == '#' || first == ' ' || first == '\t' || first == '\n' || first == '\r';
}

int compare_user_names(const char *a, const char *b)
{
    return strcmp(a, b);
}

} // namespace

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
    if (users != nullptr)
        user_table_release(users, release_user_entry);
    users = nullptr;
    last_modified = 0;
}

void release_user_entry(UserEntry *entry)
{
    xrelease(entry->user);
    xrelease(entry->hash);
    xrelease(entry);
}

void load_password_file(const char *path)
{
    if (users != nullptr)
        user_table_release(users, release_user_entry);
    // The new, empty table is in place before the file is opened.
    users = user_table_create(compare_user_names, PASSWORD_TABLE_BUCKETS, string_hash);

    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return;
    char line[PASSWORD_LINE_SIZE];
    while (fgets(line, sizeof line, file) != nullptr) {
        if (is_ignored_line(line))
            continue;
        char *cursor = line;
        char *user = next_password_field(&cursor);
        char *hash = user != nullptr ? next_password_field(&cursor) : nullptr;
        if (hash == nullptr)
            continue;
        UserEntry *entry = static_cast<UserEntry *>(xmalloc(sizeof(UserEntry)));
        entry->user = xstrdup(user);
        entry->hash = xstrdup(hash);
        entry->next = nullptr;
        user_table_insert(users, entry);
    }
    fclose(file);
}

const char *authenticate_user(const char *user, const char *password)
{
    if (password_file == nullptr || user == nullptr || password == nullptr)
        return PLUGIN_REPLY_ERR;

    int64_t modified = 0;
    // A file stamped at the epoch still loads once: no table yet means no load yet.
    if (file_modification_time(password_file, &modified) && (users == nullptr || modified != last_modified)) {
        load_password_file(password_file);
        last_modified = modified;
    }

    const UserEntry *entry = users != nullptr ? user_table_find(users, user) : nullptr;
    if (entry == nullptr)
        return PLUGIN_REPLY_ERR;
    const char *computed = traditional_crypt(password, entry->hash);
    return strcmp(computed, entry->hash) == 0 ? PLUGIN_REPLY_OK : PLUGIN_REPLY_ERR;
}

// Reading dirbind's settings.
#include "plugins/dirbind/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/describe_errno.h"
#include "common/diagnostic.h"
#include "common/memory.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "plugins/dirbind/bind_dn.h"
#include "plugins/dirbind/filter_escape.h"

namespace {

// The value of a variable, or null when it is unset or empty.
const char *setting(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A whole number of seconds from 1 to longest_timeout_seconds, or 0.
int read_seconds(const char *text)
{
    unsigned long long seconds = 0;
    const char *end = read_whole_number(text, longest_timeout_seconds, &seconds);
    return end != nullptr && *end == '\0' ? static_cast<int>(seconds) : 0;
}

// Reads the first line of the file at path, without its line end, into
// password (search_password_size bytes). Returns null, or why it cannot.
const char *read_password_file(const char *path, char *password)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return describe_errno();
    char line[search_password_size + 2];  // room to see a line that is too long
    const char *problem = nullptr;
    if (fgets(line, sizeof line, file) == nullptr)
        line[0] = '\0';
    fclose(file);
    size_t length = strcspn(line, "\n");
    int whole = line[length] == '\n' || length < sizeof line - 1;
    if (length > 0 && line[length - 1] == '\r')
        length--;
    line[length] = '\0';
    if (!whole || length >= search_password_size)
        problem = "its first line is longer than 255 characters";
    else if (length == 0)
        problem = "its first line is empty";
    else
        memcpy(password, line, length + 1);
    wipe_secret(line, sizeof line);
    return problem;
}

// Whether the parentheses of filter pair up (a backslash escapes the byte
// after it), which every filter's do.
int parentheses_pair_up(const char *filter)
{
    int depth = 0;
    for (const char *c = filter; *c != '\0'; c++) {
        if (*c == '\\' && c[1] != '\0')
            c++;
        else if (*c == '(')
            depth++;
        else if (*c == ')' && --depth < 0)
            return 0;
    }
    return depth == 0;
}

// Whether text is an attribute description of RFC 4512: a name (a letter,
// then letters, digits and hyphens) or a numeric OID, and options after
// ";" of letters, digits and hyphens.
int is_attribute_description(const char *text)
{
    auto is_letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto is_digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
    if (is_letter(*c)) {
        while (is_letter(*c) || is_digit(*c) || *c == '-')
            c++;
    } else if (is_digit(*c)) {
        while (is_digit(*c) || (*c == '.' && is_digit(c[1])))
            c++;
    } else {
        return 0;
    }
    while (*c == ';' && (is_letter(c[1]) || is_digit(c[1]) || c[1] == '-')) {
        c++;
        while (is_letter(*c) || is_digit(*c) || *c == '-')
            c++;
    }
    return *c == '\0';
}

}  // namespace

void settings_read(DirbindSettings *settings, const char *people_default)
{
    const char *base = setting("DIRBIND_PEOPLE_BASE");
    settings->people_base = xstrdup(base != nullptr ? base : people_default);
    settings->usable = 1;

    settings->timeout_seconds = default_timeout_seconds;
    if (const char *timeout = setting("DIRBIND_TIMEOUT")) {
        int seconds = read_seconds(timeout);
        if (seconds > 0)
            settings->timeout_seconds = seconds;
        else
            diagnostic_line("dirbind", "DIRBIND_TIMEOUT is a whole number of seconds from 1 to %d; %d is used",
                            longest_timeout_seconds, default_timeout_seconds);
    }

    // Anything but 0 or 1 is refused rather than guessed: taken as "off" it
    // would send passwords in clear text to someone who asked for TLS.
    settings->start_tls = 0;
    if (const char *start_tls = setting("DIRBIND_STARTTLS")) {
        if (strcmp(start_tls, "1") == 0) {
            settings->start_tls = 1;
        } else if (strcmp(start_tls, "0") != 0) {
            diagnostic_line("dirbind", "DIRBIND_STARTTLS is 1 or 0; every request is refused until it is");
            settings->usable = 0;
        }
    }

    settings->search_filter = nullptr;
    settings->search_dn = nullptr;
    settings->search_password = nullptr;
    const char *filter = setting("DIRBIND_SEARCH_FILTER");
    const char *search_dn = setting("DIRBIND_SEARCH_DN");
    const char *name_attribute = setting("DIRBIND_NAME_ATTRIBUTE");
    settings->name_attribute = xstrdup(bind_dn_name_attribute);
    if (filter == nullptr) {
        if (search_dn != nullptr)
            diagnostic_line("dirbind", "DIRBIND_SEARCH_DN is ignored without DIRBIND_SEARCH_FILTER");
        if (name_attribute != nullptr)
            diagnostic_line("dirbind",
                            "DIRBIND_NAME_ATTRIBUTE is ignored without DIRBIND_SEARCH_FILTER; the bind DN names "
                            "the user by %s",
                            bind_dn_name_attribute);
        return;
    }
    if (name_attribute != nullptr) {
        if (is_attribute_description(name_attribute)) {
            xrelease(settings->name_attribute);
            settings->name_attribute = xstrdup(name_attribute);
        } else {
            diagnostic_line("dirbind",
                            "DIRBIND_NAME_ATTRIBUTE is the name of an attribute, such as uid or sAMAccountName; "
                            "every request is refused");
            settings->usable = 0;
        }
    }
    // A filter without the name would find the same entry for every user.
    if (strstr(filter, "%s") == nullptr) {
        diagnostic_line("dirbind", "DIRBIND_SEARCH_FILTER holds no %%s for the user name; every request is refused");
        settings->usable = 0;
    } else if (!parentheses_pair_up(filter) || strlen(filter) >= search_filter_size) {
        diagnostic_line("dirbind",
                        "DIRBIND_SEARCH_FILTER is not a search filter of at most %d characters whose "
                        "parentheses pair up; every request is refused",
                        search_filter_size - 1);
        settings->usable = 0;
    }
    settings->search_filter = xstrdup(filter);
    if (search_dn == nullptr)
        return;
    settings->search_dn = xstrdup(search_dn);
    const char *path = setting("DIRBIND_SEARCH_PASSWORD_FILE");
    if (path == nullptr) {
        diagnostic_line("dirbind", "DIRBIND_SEARCH_DN needs DIRBIND_SEARCH_PASSWORD_FILE, the file of its password; "
                                   "every request is refused");
        settings->usable = 0;
        return;
    }
    char password[search_password_size];
    if (const char *problem = read_password_file(path, password)) {
        diagnostic_line("dirbind", "DIRBIND_SEARCH_PASSWORD_FILE %s cannot be used: %s; every request is refused", path,
                        problem);
        settings->usable = 0;
        return;
    }
    settings->search_password = xstrdup(password);
    wipe_secret(password, sizeof password);
}

void settings_release(DirbindSettings *settings)
{
    xrelease(settings->people_base);
    xrelease(settings->search_filter);
    xrelease(settings->search_dn);
    xrelease(settings->name_attribute);
    settings->name_attribute = nullptr;
    if (settings->search_password != nullptr)
        wipe_secret(settings->search_password, strlen(settings->search_password));
    xrelease(settings->search_password);
    settings->people_base = settings->search_filter = settings->search_dn = settings->search_password = nullptr;
}

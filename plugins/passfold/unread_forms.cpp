// Saying the forms of hash this build does not read, a line each.
#include "plugins/passfold/unread_forms.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/text.h"
#include "plugins/passfold/diagnostics.h"

namespace {

// A character of a scheme's name as the crypt and LDAP tags spell them.
int is_tag_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Whether scheme is "$name$" or "{name}" with a name of tag characters:
// a tag that may be shown.
int is_tag(const char *scheme)
{
    size_t length = strlen(scheme);
    if (length < 3 || (scheme[0] != '$' && scheme[0] != '{'))
        return 0;
    if (scheme[length - 1] != (scheme[0] == '$' ? '$' : '}'))
        return 0;
    for (size_t i = 1; i + 1 < length; i++) {
        if (!is_tag_character(scheme[i]))
            return 0;
    }
    return 1;
}

struct UnreadForm {
    char tag[sizeof HashForm().scheme];  // "" for no known form
    uint32_t users;
};

}  // namespace

void unread_forms_say(const char *path, const HashSurvey &survey)
{
    UnreadForm forms[diagnostic_set_limit];
    int known = 0;
    for (int s = 0; s < survey.known; s++) {
        const HashSurveyForm &pair = survey.forms[s];
        if (pair.readable)
            continue;
        const char *tag = is_tag(pair.form.scheme) ? pair.form.scheme : "";
        int f = 0;
        while (f < known && strcmp(forms[f].tag, tag) != 0)
            f++;
        if (f == known) {
            if (known == diagnostic_set_limit) {
                forms[known - 1].users += pair.users;
                continue;
            }
            copy_bounded(forms[f].tag, tag, sizeof forms[f].tag);
            forms[f].users = 0;
            known++;
        }
        forms[f].users += pair.users;
    }

    char lines[diagnostic_set_limit][diagnostic_text_limit + 1];
    const char *texts[diagnostic_set_limit];
    for (int f = 0; f < known; f++) {
        const char *users = forms[f].users == 1 ? "user" : "users";
        if (forms[f].tag[0] != '\0')
            snprintf(lines[f], sizeof lines[f],
                     "password file %s: refused %u %s whose hash has the form %s, which this build does not read", path,
                     forms[f].users, users, forms[f].tag);
        else
            snprintf(lines[f], sizeof lines[f],
                     "password file %s: refused %u %s whose hash has no form this build knows", path, forms[f].users,
                     users);
        texts[f] = lines[f];
    }
    diagnose_set(topic_unread_forms, texts, known);
}

// Counting and saying the forms of hash this build does not read.
#include "plugins/passfold/unread_forms.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "plugins/passfold/diagnostics.h"

namespace {

// A character of a scheme's name as the crypt and LDAP tags spell them.
int is_tag_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The tag of hash, "$name$" or "{name}" with a name of tag characters that
// fits the room, into tag; "" when it has no such start.
void tag_of(const char *hash, size_t length, char *tag)
{
    tag[0] = '\0';
    if (length < 3 || (hash[0] != '$' && hash[0] != '{'))
        return;
    char close = hash[0] == '$' ? '$' : '}';
    size_t end = 1;
    while (end < length && end + 1 < unread_form_tag_size && is_tag_character(hash[end]))
        end++;
    if (end == 1 || end >= length || hash[end] != close)
        return;
    memcpy(tag, hash, end + 1);
    tag[end + 1] = '\0';
}

}  // namespace

void unread_forms_add(UnreadForms *forms, const char *hash, size_t length)
{
    char tag[unread_form_tag_size];
    tag_of(hash, length, tag);
    int f = 0;
    while (f < forms->known && strcmp(forms->forms[f].tag, tag) != 0)
        f++;
    if (f == forms->known) {
        if (forms->known == unread_forms_listed) {
            forms->forms[unread_forms_listed - 1].users++;
            return;
        }
        memcpy(forms->forms[f].tag, tag, sizeof tag);
        forms->forms[f].users = 0;
        forms->known++;
    }
    forms->forms[f].users++;
}

void unread_forms_say(const char *path, const UnreadForms &forms)
{
    char lines[unread_forms_listed][diagnostic_text_limit + 1];
    const char *texts[unread_forms_listed];
    for (int f = 0; f < forms.known; f++) {
        const UnreadForms::Form &form = forms.forms[f];
        const char *users = form.users == 1 ? "user" : "users";
        if (form.tag[0] != '\0')
            snprintf(lines[f], sizeof lines[f],
                     "password file %s: refused %u %s whose hash has the form %s, which this build does not read", path,
                     form.users, users, form.tag);
        else
            snprintf(lines[f], sizeof lines[f],
                     "password file %s: refused %u %s whose hash has no form this build knows", path, form.users,
                     users);
        texts[f] = lines[f];
    }
    diagnose_set(topic_unread_forms, texts, forms.known);
}

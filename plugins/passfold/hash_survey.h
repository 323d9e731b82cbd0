// What the hashes of one load of the password file tell: how many have a
// form that no check of this build reads, and the users by (form, cost),
// from which the hash an unknown name is checked against is chosen, so that
// refusing an unknown name costs what refusing the commonest kind of user
// with a wrong password costs.
#ifndef PLUGINS_PASSFOLD_HASH_SURVEY_H
#define PLUGINS_PASSFOLD_HASH_SURVEY_H

#include <cstddef>
#include <cstdint>

#include "plugins/passfold/hash_form.h"

// The (form, cost) pairs a survey lists; the users of further pairs are
// counted in users but not listed.
enum { hash_survey_forms = 16 };

struct HashSurveyForm {
    const char *first;  // the hash of its first user, as handed in
    HashForm form;
    uint32_t users;
    int readable;  // 1: a check of this build reads the form, so a password can match
};

// Start one zeroed ({}).
struct HashSurvey {
    uint32_t users;
    uint32_t unread;
    int known;
    HashSurveyForm forms[hash_survey_forms];
};

// Counts one stored hash of length bytes (context: the HashSurvey), in
// file order; the survey keeps pointing to the first hash of each pair.
void hash_survey_add(const char *hash, size_t length, void *context);

// The pair with the most users among those of a form this build reads (of
// all, when it reads none), the first listed among equals; null for a
// survey without users. A form that nothing reads is refused at once, so
// it would make unknown names quick to refuse.
const HashSurveyForm *hash_survey_commonest(const HashSurvey *survey);

#endif

// Counting the stored hashes of a load by (form, cost).
#include "plugins/passfold/hash_survey.h"

#include "plugins/passfold/hash_check.h"
#include "plugins/passfold/traditional_crypt.h"

void hash_survey_add(const char *hash, size_t length, void *context)
{
    HashSurvey *survey = static_cast<HashSurvey *>(context);
    survey->users++;
    // The same split as in password_matches: the traditional form is told by its length alone,
    // every other form by what hash_check_reads says.
    int readable = length == traditional_crypt_size - 1 || hash_check_reads(hash);
    if (!readable)
        survey->unread++;
    HashForm form;
    hash_form_of(hash, length, &form);
    HashSurveyForm *known = survey->forms;
    HashSurveyForm *end = survey->forms + survey->known;
    while (known < end && !hash_form_same(known->form, form))
        known++;
    if (known == end) {
        // With 16 pairs listed, a user of a 17th has already raised users, and unread if it
        // applies, but gets no entry.
        if (survey->known == hash_survey_forms)
            return;
        *known = HashSurveyForm{hash, form, 0, readable};
        survey->known++;
    }
    known->users++;
}

const HashSurveyForm *hash_survey_commonest(const HashSurvey *survey)
{
    if (survey->known == 0)
        return nullptr;
    const HashSurveyForm *commonest = &survey->forms[0];
    for (int f = 1; f < survey->known; f++) {
        const HashSurveyForm *form = &survey->forms[f];
        // Readable outranks numerous: a readable pair with 1 user beats an unreadable one with 50.
        // The strict comparison keeps the earlier pair on a tie.
        if (form->readable > commonest->readable ||
            (form->readable == commonest->readable && form->users > commonest->users))
            commonest = form;
    }
    return commonest;
}

// The lines that name each form of hash this build does not read, from the
// survey of one load: one line per form, with the number of its users. A
// form is named by its tag ("$y$", "{SSHA}") when the tag has a tag's
// shape, so no line shows more of a hash than that; every other text is
// "no form this build knows".
#ifndef PLUGINS_PASSFOLD_UNREAD_FORMS_H
#define PLUGINS_PASSFOLD_UNREAD_FORMS_H

#include "plugins/passfold/hash_survey.h"

// Says, for the file at path, one line per unread form of the survey (up
// to diagnostic_set_limit; the users of further forms count with the
// last): how many of its users are refused. A line that the last load said
// too is not said again; a survey without such forms clears them.
void unread_forms_say(const char *path, const HashSurvey &survey);

#endif

// Configuration problems on standard error, once per cause.
#include "plugins/passfold/diagnostics.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/text.h"

namespace {

// Remembers for each topic what was last said, and writes only what differs. diagnose compares one
// text with last_said, diagnose_set compares several with last_set, and diagnose_clear empties
// both.
const size_t diagnostic_size = diagnostic_text_limit + 1;
char last_said[topic_count][diagnostic_size];
char last_set[topic_count][diagnostic_set_limit][diagnostic_size];
int last_set_count[topic_count];

// Whether text was in the topic's last set.
int in_last_set(DiagnosticTopic topic, const char *text)
{
    for (int i = 0; i < last_set_count[topic]; i++) {
        if (strcmp(last_set[topic][i], text) == 0)
            return 1;
    }
    return 0;
}

}  // namespace

void diagnose(DiagnosticTopic topic, const char *text)
{
    char line[diagnostic_size];
    // Cut before the comparison, because last_said holds the cut text; an uncut long text would
    // differ every time.
    copy_bounded(line, text, sizeof line);
    if (strcmp(line, last_said[topic]) == 0)
        return;
    copy_bounded(last_said[topic], line, sizeof last_said[topic]);
    diagnostic_line("passfold", "%s", line);
}

void diagnose_set(DiagnosticTopic topic, const char *const *texts, int count)
{
    // Texts beyond the limit are dropped without a line.
    if (count > diagnostic_set_limit)
        count = diagnostic_set_limit;
    char lines[diagnostic_set_limit][diagnostic_size];
    for (int i = 0; i < count; i++) {
        copy_bounded(lines[i], texts[i], sizeof lines[i]);
        if (!in_last_set(topic, lines[i]))
            diagnostic_line("passfold", "%s", lines[i]);
    }
    // Stored only after the loop above, since in_last_set must still see the old set for every
    // text.
    for (int i = 0; i < count; i++)
        copy_bounded(last_set[topic][i], lines[i], sizeof last_set[topic][i]);
    last_set_count[topic] = count;
}

void diagnose_clear(DiagnosticTopic topic)
{
    last_said[topic][0] = '\0';
    last_set_count[topic] = 0;
}

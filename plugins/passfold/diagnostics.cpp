// Configuration problems on standard error, once per cause.
#include "plugins/passfold/diagnostics.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/text.h"

namespace {

const size_t diagnostic_size = diagnostic_text_limit + 1;
char last_said[topic_count][diagnostic_size];

} // namespace

void diagnose(DiagnosticTopic topic, const char *text)
{
    char line[diagnostic_size];
    copy_bounded(line, text, sizeof line);
    if (strcmp(line, last_said[topic]) == 0)
        return;
    copy_bounded(last_said[topic], line, sizeof last_said[topic]);
    diagnostic_line("passfold", "%s", line);
}

void diagnose_clear(DiagnosticTopic topic)
{
    last_said[topic][0] = '\0';
}

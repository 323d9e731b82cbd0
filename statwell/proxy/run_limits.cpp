#include "statwell/proxy/run_limits.h"

#include <cstdio>
#include <cstdlib>

#include "common/text.h"

RunLimits run_limits = {10, 60, 55, 1ULL << 30};

int read_timeout_seconds(const char *text, int *seconds)
{
    unsigned long long value = 0;
    const char *end = read_whole_number(text, max_timeout_seconds, &value);
    if (end == nullptr || *end != '\0')
        return -1;
    *seconds = static_cast<int>(value);
    return 0;
}

int read_byte_count(const char *text, unsigned long long *bytes)
{
    const unsigned long long most = 1ULL << 62;
    unsigned long long value = 0;
    const char *end = read_whole_number(text, most, &value);
    if (end == nullptr)
        return -1;
    int shift = 0;
    switch (*end) {
    case '\0':
        break;
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    default:
        return -1;
    }
    if (shift != 0 && end[1] != '\0')
        return -1;
    if (value > (most >> shift))
        return -1;
    *bytes = value << shift;
    return 0;
}

namespace {

// The text of a setting, or null when it is unset. Set but empty, it is
// "", which no rule allows: an empty line in a server's configuration is
// more likely a value lost on its way than a wish for the default.
const char *setting(const char *name)
{
    return getenv(name);
}

// Notes a malformed setting and its rule for the error page; returns -1.
int bad_setting(const char *name, const char *text, const char *rule, char *problem, size_t size)
{
    if (text[0] == '\0')
        snprintf(problem, size, "The setting %s is set but empty: it must be %s.\n", name, rule);
    else
        snprintf(problem, size, "The setting %s=%s cannot be used: it must be %s.\n", name, text, rule);
    return -1;
}

}  // namespace

int run_limits_read(char *problem, size_t size)
{
    static_assert(max_timeout_seconds == 86400, "the rule below names the longest time-out");
    static const char seconds_rule[] = "a whole number of seconds from 0 (no time-out) to 86400";
    static const char bytes_rule[] = "a number of bytes, with K, M or G after it for units of 1024, 1024^2 or "
                                     "1024^3 (0: no limit)";
    const char *const names[] = {"STATWELL_CONNECT_TIMEOUT", "STATWELL_IDLE_TIMEOUT", "STATWELL_REPLY_TIMEOUT"};
    int *const fields[] = {&run_limits.connect_timeout, &run_limits.idle_timeout, &run_limits.reply_timeout};
    static_assert(sizeof names / sizeof names[0] == sizeof fields / sizeof fields[0], "a field for each name");
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        const char *text = setting(names[i]);
        if (text && read_timeout_seconds(text, fields[i]) != 0)
            return bad_setting(names[i], text, seconds_rule, problem, size);
    }
    const char *text = setting("STATWELL_SPOOL_LIMIT");
    if (text && read_byte_count(text, &run_limits.spool_limit) != 0)
        return bad_setting("STATWELL_SPOOL_LIMIT", text, bytes_rule, problem, size);
    return 0;
}

namespace {

// The outcome of the run's reading of its settings: -2 before it.
int settled = -2;
char settled_problem[1024];

}  // namespace

int run_limits_settle(char *problem, size_t size)
{
    if (settled == -2)
        settled = run_limits_read(settled_problem, sizeof settled_problem);
    if (settled != 0)
        snprintf(problem, size, "%s", settled_problem);
    return settled;
}

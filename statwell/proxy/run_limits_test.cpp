// The settings of statwell's time-outs and spool limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/test_platform.h"
#include "statwell/proxy/run_limits.h"

TEST(RunLimits, Seconds)
{
    struct Case {
        const char *text;
        int ok, seconds;
    } cases[] = {
        {"0", 1, 0},     {"10", 1, 10},   {"86400", 1, 86400}, {"86401", 0, -1}, {"", 0, -1},
        {"-1", 0, -1},   {"+5", 0, -1},   {" 5", 0, -1},       {"5 ", 0, -1},    {"5s", 0, -1},
        {"1.5", 0, -1},  {"99999999999999999999999", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int seconds = -1;
        EXPECT_EQ(read_timeout_seconds(c.text, &seconds), c.ok ? 0 : -1);
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(RunLimits, Bytes)
{
    struct Case {
        const char *text;
        int ok;
        unsigned long long bytes;
    } cases[] = {
        {"0", 1, 0},
        {"1000", 1, 1000},
        {"64k", 1, 65536},
        {"64K", 1, 65536},
        {"512M", 1, 512ULL << 20},
        {"1G", 1, 1ULL << 30},
        {"4611686018427387904", 1, 1ULL << 62},
        {"4611686018427387905", 0, 7},
        {"4294967296G", 1, 1ULL << 62},
        {"4294967297G", 0, 7},
        {"1T", 0, 7},
        {"1KB", 0, 7},
        {"K", 0, 7},
        {"", 0, 7},
        {"-1", 0, 7},
        {"1 G", 0, 7},
        {"99999999999999999999999999", 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        unsigned long long bytes = 7;
        EXPECT_EQ(read_byte_count(c.text, &bytes), c.ok ? 0 : -1);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(RunLimits, SettingsReadFromTheEnvironment)
{
    RunLimits saved = run_limits;
    test_set_variable("STATWELL_CONNECT_TIMEOUT", "3");
    test_set_variable("STATWELL_IDLE_TIMEOUT", "");
    test_set_variable("STATWELL_SPOOL_LIMIT", "2M");
    char problem[1024] = "";
    // Set but empty breaks the rule. (The Windows runtime removes a variable
    // set to the empty text, so there it is unset.)
    if (getenv("STATWELL_IDLE_TIMEOUT") != nullptr) {
        EXPECT_EQ(run_limits_read(problem, sizeof problem), -1);
        EXPECT_EQ(std::string(problem), "The setting STATWELL_IDLE_TIMEOUT is set but empty: it must be a whole "
                                        "number of seconds from 0 (no time-out) to 86400.\n");
    }
    test_set_variable("STATWELL_IDLE_TIMEOUT", nullptr);
    EXPECT_EQ(run_limits_read(problem, sizeof problem), 0);
    EXPECT_EQ(run_limits.connect_timeout, 3);
    EXPECT_EQ(run_limits.idle_timeout, 60) << "unset keeps the default";
    EXPECT_EQ(run_limits.reply_timeout, 55) << "unset keeps the default, below the web servers' 60 s";
    EXPECT_EQ(run_limits.spool_limit, 2ULL << 20);
    test_set_variable("STATWELL_REPLY_TIMEOUT", "0");
    EXPECT_EQ(run_limits_read(problem, sizeof problem), 0);
    EXPECT_EQ(run_limits.reply_timeout, 0);
    test_set_variable("STATWELL_REPLY_TIMEOUT", "86401");
    EXPECT_EQ(run_limits_read(problem, sizeof problem), -1);
    EXPECT_EQ(std::string(problem), "The setting STATWELL_REPLY_TIMEOUT=86401 cannot be used: it must be a whole "
                                    "number of seconds from 0 (no time-out) to 86400.\n");
    test_set_variable("STATWELL_REPLY_TIMEOUT", nullptr);
    test_set_variable("STATWELL_IDLE_TIMEOUT", "1m");
    EXPECT_EQ(run_limits_read(problem, sizeof problem), -1);
    EXPECT_EQ(std::string(problem), "The setting STATWELL_IDLE_TIMEOUT=1m cannot be used: it must be a whole number "
                                    "of seconds from 0 (no time-out) to 86400.\n");
    test_set_variable("STATWELL_CONNECT_TIMEOUT", nullptr);
    test_set_variable("STATWELL_IDLE_TIMEOUT", nullptr);
    test_set_variable("STATWELL_SPOOL_LIMIT", nullptr);
    run_limits = saved;
}

/*
 * Reads the steady clock in whole milliseconds and holds the run's starting reading.
 */
#include "statwell/run_clock.h"

#include <chrono>

long long run_clock_ms(void)
{
    using namespace std::chrono;
    return static_cast<long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

long long run_started_ms = 0;

// The run's clock for time-outs that span many calls: milliseconds on a
// clock that only moves forward, whatever is done to the time of day.
#ifndef STATWELL_RUN_CLOCK_H
#define STATWELL_RUN_CLOCK_H

// Milliseconds since some fixed moment of this run's machine.
long long run_clock_ms(void);

// The clock's reading when the run began, set by main.
extern long long run_started_ms;

#endif

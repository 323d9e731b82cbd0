// Checks the calling contract of every request a plug-in serves: the reply
// callback comes exactly once, on the calling thread, before the export
// returns, with the cookie of that call, and the export returns 0. Each call
// gets a cookie of its own, so a reply crossing to another call is caught.
// A breach is recorded with the request's line number and printed by
// call_check_report.
#ifndef TOOLS_PLUGIN_HOST_CALL_CHECK_H
#define TOOLS_PLUGIN_HOST_CALL_CHECK_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "plugins/plugin_api.h"

// Names the export in the breach texts ("DNSLookup", "Authenticate").
void call_check_set_export(const char *name);

// Registers the request of input line `line` (1-based); returns its index.
// Calls whose replies were taken are forgotten beyond the last few, so a run
// that answers each line before reading the next stays in bounded memory.
size_t call_check_add(size_t line);
// The unique cookie of that call.
void *call_check_cookie(size_t index);
// The callback handed to the plug-in with every request.
int PLUGIN_CALL call_check_receive_reply(void *cookie, const char *reply);
// Marks the call as running on this thread, just before the export is entered.
void call_check_begin(size_t index);
// Marks it finished with the export's result and checks the contract.
void call_check_end(size_t index, int status);
// Hands over the first reply of the call (later calls get the empty text)
// and tells whether one came at all.
std::string call_check_take_reply(size_t index, bool *replied);
// Gives a call that the host answers itself, without entering the export,
// its reply; no contract check applies to it.
void call_check_answer_instead(size_t index, const char *reply);

// Records a breach outside any request (line 0), e.g. of Init.
void call_check_note(size_t line, const std::string &text);
// Prints the breaches recorded since the last report, ordered by line, one
// per line on stream. Returns how many it printed.
size_t call_check_report(FILE *stream);
// How many breaches were recorded in all.
size_t call_check_breach_count(void);

#endif

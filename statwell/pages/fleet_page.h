// The fleet page: every proxy that STATWELL_PROXIES names, asked at once
// for one report that needs no password (STATWELL_FLEET_OPERATION,
// default "info"), its numbers side by side in one table; or that table
// exported as CSV or JSON. No credentials are sent, no token used or made.
#ifndef STATWELL_FLEET_PAGE_H
#define STATWELL_FLEET_PAGE_H

#include "statwell/statwell.h"

// The report the fleet page asks each proxy for when
// STATWELL_FLEET_OPERATION is unset.
inline constexpr char default_fleet_operation[] = "info";

// Writes the fleet page for the request (its format, its refresh) and
// returns the exit status: 0 for the page, 1 for an error page (a setting
// that breaks its rule).
int serve_fleet(const PageRequest *request);

#endif

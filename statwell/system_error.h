// The Windows system's text for an error code, for lines and pages.
#ifndef STATWELL_SYSTEM_ERROR_H
#define STATWELL_SYSTEM_ERROR_H

#include <cstddef>

// Writes "STEP: TEXT (error CODE)" into error (size bytes), TEXT being the
// system's message for code without its line end and full stop.
void describe_system_error(const char *step, unsigned long code, char *error, size_t size);

#endif

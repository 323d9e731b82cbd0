// The account this process runs as, for advice on whose a file must be.
#ifndef STATWELL_RUN_USER_H
#define STATWELL_RUN_USER_H

// The name of the account the process runs as, in a static buffer that
// the next call overwrites; null when it has none that can be told.
const char *run_user_name(void);

#endif

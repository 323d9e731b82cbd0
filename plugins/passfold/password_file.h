// The password-file authenticator's state and checks: the path given by
// Init, the table of users built from the file at the first request that
// finds it, and the reload whenever the file's modification time (to the
// nanosecond where the platform keeps it) or its size differs from the ones
// seen at the last load. The state stays inside password_file.cpp. Not
// reentrant: calls must not overlap.
#ifndef PLUGINS_PASSFOLD_PASSWORD_FILE_H
#define PLUGINS_PASSFOLD_PASSWORD_FILE_H

// Buckets of every table built from the file.
enum { password_table_buckets = 7921 };
// A password file of this size or more is not read. Below it, every size
// the load works out fits in 32 bits: every user but the last takes four
// bytes of the file or more, so the table (the texts and 8 bytes per user)
// and the load's working copy of the entries (12 bytes per user) each stay
// under 3 GiB.
enum : unsigned long long { password_file_limit = 1ull << 30 };

// Replaces the stored path by a copy of path; reads nothing.
void store_password_file(const char *path);
// Releases the stored path.
void release_password_file(void);
// Releases the table of users and forgets the file's status at the last
// load, so the next request loads the file afresh.
void release_users(void);
// Reloads the file if its status changed, then checks the password of user
// against the stored hash. Returns the reply, "OK" or "ERR" (also before
// any path was stored, and for a null user or password).
const char *authenticate_user(const char *user, const char *password);

#endif

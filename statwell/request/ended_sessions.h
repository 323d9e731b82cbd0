// The sessions that Log out ended: a small file (STATWELL_SESSION_FILE) of
// lines "SESSION TIME", the session's id in 32 lower-case hex digits and
// the time it ended. A token of an ended session is refused like an
// expired one; lines older than the token's lifetime are dropped at each
// Log out, since no token of theirs could still be accepted.
#ifndef STATWELL_ENDED_SESSIONS_H
#define STATWELL_ENDED_SESSIONS_H

// A session id's bytes, and its text: the hex digits and a terminator.
enum { session_id_bytes = 16, session_text_size = 2 * session_id_bytes + 1 };

// The file in use: STATWELL_SESSION_FILE when set and not empty, else the
// path fixed at build time.
const char *ended_sessions_path(void);

enum SessionState { session_open = 0, session_ended, session_unknown };

// Whether the session (an id as make_session_id writes it; any other
// text has never ended) has ended. A missing file (or folder) ended none;
// a file that cannot be read gives session_unknown, and then the page's
// message (naming the file and the remedy) is in ended_sessions_remedy()
// and the short cause for the error log in ended_sessions_cause().
SessionState session_state(const char *session);

// Records the session as ended at the time now, under the writers' lock,
// dropping the lines older than the token's lifetime. Returns 0, or -1
// with the page's message and the log's cause as above.
int end_session(const char *session, int now);

const char *ended_sessions_remedy(void);
const char *ended_sessions_cause(void);

// Writes a fresh session id's text into session (session_text_size
// bytes). Returns 0, or -1 when the random source fails.
int make_session_id(char *session);

// Whether the text is a session id as make_session_id writes it.
int is_session_id(const char *text);

#endif

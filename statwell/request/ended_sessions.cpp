#include "statwell/request/ended_sessions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/memory.h"
#include "common/random_bytes.h"
#include "common/text.h"
#include "statwell/request/auth_token.h"
#include "statwell/run_user.h"
#include "statwell/request/session_file.h"

namespace {

char problem[1536];
char fault[768];

// A line of the file: the session's text, a blank, a decimal time.
struct EndedLine {
    const char *start;
    size_t length;  // without its line feed
    long long ended;
    int valid;
};

// Reads the line that starts at text (length bytes left) into line;
// returns where the next line starts.
const char *next_line(const char *text, size_t length, EndedLine *line)
{
    const char *end = static_cast<const char *>(memchr(text, '\n', length));
    line->start = text;
    line->length = end ? static_cast<size_t>(end - text) : length;
    line->ended = 0;
    line->valid = 0;
    if (line->length > session_text_size && text[session_text_size - 1] == ' ') {
        char id[session_text_size];
        memcpy(id, text, session_text_size - 1);
        id[session_text_size - 1] = '\0';
        const char *digit = text + session_text_size;
        const char *stop = text + line->length;
        long long value = 0;
        int digits = 0;
        while (digit < stop && *digit >= '0' && *digit <= '9' && digits < 18) {
            value = value * 10 + (*digit - '0');
            digit++;
            digits++;
        }
        line->valid = is_session_id(id) && digits > 0 && digit == stop;
        line->ended = value;
    }
    return end ? end + 1 : text + length;
}

// Whether the line names the session.
int names_session(const EndedLine *line, const char *session)
{
    return line->valid && memcmp(line->start, session, session_text_size - 1) == 0;
}

void note_unreadable(const char *path, const char *reason)
{
    const char *user = run_user_name();
    snprintf(fault, sizeof fault, "session file %s cannot be read: %s", path, reason);
    snprintf(problem, sizeof problem,
             "The file of ended sessions %s exists but cannot be read (%s), so no session can be told open and "
             "every token is refused. It must be readable by the account the web server runs statwell as (%s), "
             "in a folder that account may write. Removing it reopens the sessions it had ended.",
             path, reason, user ? user : "unknown");
}

void note_unwritable(const char *path, const char *reason)
{
    const char *user = run_user_name();
    snprintf(fault, sizeof fault, "log out not recorded in %s: %s", path, reason);
    snprintf(problem, sizeof problem,
             "Log out could not be recorded in the file of ended sessions %s (%s): this session is still open, "
             "and its links work until its token expires, three hours after its last page. The file's folder must "
             "exist and be writable by the account the web server runs statwell as (%s).",
             path, reason, user ? user : "unknown");
}

}  // namespace

const char *ended_sessions_path(void)
{
    const char *path = getenv("STATWELL_SESSION_FILE");
    return (path && path[0] != '\0') ? path : STATWELL_DEFAULT_SESSION_FILE;
}

const char *ended_sessions_remedy(void)
{
    return problem;
}

const char *ended_sessions_cause(void)
{
    return fault;
}

int is_session_id(const char *text)
{
    for (int i = 0; i < session_text_size - 1; i++) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return 0;
    }
    return text[session_text_size - 1] == '\0';
}

int make_session_id(char *session)
{
    static const char digits[] = "0123456789abcdef";
    unsigned char bytes[session_id_bytes];
    session[0] = '\0';
    if (random_bytes(bytes, sizeof bytes) != 0)
        return -1;
    for (int i = 0; i < session_id_bytes; i++) {
        session[2 * i] = digits[bytes[i] >> 4];
        session[2 * i + 1] = digits[bytes[i] & 15];
    }
    session[session_text_size - 1] = '\0';
    return 0;
}

SessionState session_state(const char *session)
{
    if (!is_session_id(session))
        return session_open;  // no line can name it
    const char *path = ended_sessions_path();
    char *bytes = nullptr;
    size_t count = 0;
    char reason[512];
    SessionFileRead read = session_file_read(path, &bytes, &count, reason, sizeof reason);
    if (read == session_file_absent)
        return session_open;
    if (read != session_file_read_done) {
        note_unreadable(path, reason);
        return session_unknown;
    }
    // Every run with a token comes here: each line is only compared with
    // the session at its start (a line that is no entry never matches a
    // session id followed by a blank), not read whole.
    SessionState state = session_open;
    const size_t id_length = session_text_size - 1;
    for (const char *cursor = bytes, *end = bytes + count; cursor < end && state == session_open;) {
        size_t left = static_cast<size_t>(end - cursor);
        if (left > id_length && cursor[id_length] == ' ' && memcmp(cursor, session, id_length) == 0)
            state = session_ended;
        const char *line_end = static_cast<const char *>(memchr(cursor, '\n', left));
        cursor = line_end ? line_end + 1 : end;
    }
    xrelease(bytes);
    return state;
}

int end_session(const char *session, int now)
{
    const char *path = ended_sessions_path();
    char reason[512];
    SessionLock lock;
    if (session_file_lock(path, &lock, reason, sizeof reason) != 0) {
        note_unwritable(path, reason);
        return -1;
    }
    char *bytes = nullptr;
    size_t count = 0;
    SessionFileRead read = session_file_read(path, &bytes, &count, reason, sizeof reason);
    if (read == session_file_unreadable) {
        session_file_unlock(&lock);
        note_unwritable(path, reason);
        return -1;
    }
    // The lines kept, then this session's: at most the old file and one line.
    size_t size = count + session_text_size + 24;
    char *kept = static_cast<char *>(xmalloc(size));
    size_t used = 0;
    for (const char *cursor = bytes, *end = bytes + count; bytes != nullptr && cursor < end;) {
        EndedLine line;
        cursor = next_line(cursor, static_cast<size_t>(end - cursor), &line);
        if (!line.valid || line.ended + token_lifetime < now || names_session(&line, session))
            continue;
        memcpy(kept + used, line.start, line.length);
        used += line.length;
        kept[used++] = '\n';
    }
    int wrote = snprintf(kept + used, size - used, "%s %d\n", session, now);
    int result = -1;
    if (wrote > 0 && static_cast<size_t>(wrote) < size - used) {
        used += static_cast<size_t>(wrote);
        result = session_file_replace(path, kept, used, reason, sizeof reason);
        if (result != 0)
            note_unwritable(path, reason);
    }
    session_file_unlock(&lock);
    xrelease(kept);
    xrelease(bytes);
    return result;
}

// Lines on standard error about passfold's configuration (the password
// file), each said once per cause rather than once per request: a line is
// written only when its topic's text differs from the last one written for
// that topic, and a topic is cleared once its cause is gone.
#ifndef PLUGINS_PASSFOLD_DIAGNOSTICS_H
#define PLUGINS_PASSFOLD_DIAGNOSTICS_H

enum DiagnosticTopic {
    // The file cannot be found, opened or read.
    topic_file_access,
    // Lines of the file that cannot be used.
    topic_file_lines,
    // Hashes of more than one form or cost, which refusal times tell apart.
    topic_hash_forms,
    // Hashes of forms this build does not read, a line per form.
    topic_unread_forms,
    topic_count
};

// The most texts a topic says at once (diagnose_set).
enum { diagnostic_set_limit = 8 };

// Writes "passfold: " and text as one line, unless it is the topic's last
// text. A text longer than the line buffer (1024 bytes) is cut.
void diagnose(DiagnosticTopic topic, const char *text);
// Writes each of count texts (at most diagnostic_set_limit) as a line of
// its own, unless the topic's last set held it too; the texts then become
// the topic's last set. A count of 0 clears the topic.
void diagnose_set(DiagnosticTopic topic, const char *const *texts, int count);
// Forgets the topic's last text or set, so that the cause, if it comes back, is
// said again.
void diagnose_clear(DiagnosticTopic topic);

#endif

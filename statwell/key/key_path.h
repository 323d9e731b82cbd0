// Where the token key lives: the one owner of its built-in default, which
// the build sets (STATWELL_KEY_FILE in CMake), and of the setting that
// overrides it for a run.
#ifndef STATWELL_KEY_PATH_H
#define STATWELL_KEY_PATH_H

// The path fixed at build time.
extern const char default_key_path[];

// The key file in use: the environment's STATWELL_KEY_FILE when set and not
// empty, else default_key_path. The CGI and --make-key both take it.
const char *token_key_path(void);

#endif

// File names from the environment and the command line as UTF-8 texts, on
// every platform: a POSIX system hands over the bytes as they are; Windows
// reads them through the wide calls, so that no character outside the ANSI
// code page is lost before wide_text.h turns the name back into the wide
// form the file calls take. One back end per platform (_posix, _win32).
#ifndef COMMON_FILE_NAME_TEXT_H
#define COMMON_FILE_NAME_TEXT_H

// The environment variable name's value, or null when it is not set. The
// text lives until the process ends (it is read once per run).
const char *environment_file_name(const char *name);

// The program's arguments as argc and argv gave them; on Windows the same
// arguments from the wide command line, in UTF-8. The array and its texts
// live until the process ends; argv itself when there is nothing to do.
char **command_line_file_names(int argc, char **argv);

#endif

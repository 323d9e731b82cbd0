// A fake of the directory layer (directory_bind.h) for the tests: it
// records every open, bind, search, read and close in events, and every
// bind in bind_calls with the host text and port of its link, and answers
// as the variables below say.
#ifndef PLUGINS_DIRBIND_FAKE_DIRECTORY_H
#define PLUGINS_DIRBIND_FAKE_DIRECTORY_H

#include <map>
#include <string>
#include <vector>

#include "plugins/dirbind/directory_bind.h"

struct BindCall {
    std::string host;
    int port;
    std::string dn;
    std::string password;
};

extern std::vector<BindCall> bind_calls;
extern std::vector<std::string> events;  // "open ...", "bind DN", "search BASE FILTER", "read DN ATTRIBUTE", "close"
extern int open_links;                   // links open now

// An open gives open_answer (its detail: none, "Can't contact LDAP server"
// for an unreachable server, else "certificate not trusted").
extern int open_answer;
// A bind succeeds when bind_answer says so, unless bind_answers names its DN.
extern int bind_answer;
extern std::map<std::string, int> bind_answers;
// A subtree search gives search_status with search_entries entries, the
// first named found_dn (none when found_dn_readable is 0).
extern DirectorySearchStatus search_status;
extern int search_entries;
extern std::string found_dn;
extern int found_dn_readable;
// Reading the naming attribute of an entry gives name_answer when it is
// not 2, else a match when the name is entry_name (the empty text matches
// whatever name is asked).
extern int name_answer;
extern std::string entry_name;
// Whether the fake's library bounds StartTLS, as OpenLDAP does.
extern int start_tls_bounded;
// The operation at which the fake's server goes away ("bind", "search",
// "read"; empty for never): it fails, and the link is lost from then on.
extern std::string lost_after;

// Sets the raw search answer that directory_find_entry (directory_search.h)
// turns into found, one of its outcomes: none, one (found_dn), many (more
// than the limit) or a failure.
void fake_search_finds(int found);

#endif

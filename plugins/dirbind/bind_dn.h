// The bind DN of a user: "uid=" and the escaped user name, a comma and one
// blank, then the base entry under which the people lie.
#ifndef PLUGINS_DIRBIND_BIND_DN_H
#define PLUGINS_DIRBIND_BIND_DN_H

#include <cstddef>

// Room for a bind DN: 255 characters and the terminator.
enum { bind_dn_size = 256 };

// The attribute the bind DN names the user by; after the bind it must hold
// the user name exactly.
inline constexpr char bind_dn_name_attribute[] = "uid";

// Writes the bind DN of user under people_base into destination (size
// bytes). Returns 1 when it fitted whole; 0 when it did not, and the
// destination is then the empty text.
int build_bind_dn(char *destination, size_t size, const char *user, const char *people_base);

#endif

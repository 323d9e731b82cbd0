// Simple binds through OpenLDAP's client library, using only the calls of
// the RFC 1823 interface (plus the protocol version option) that the
// Windows system library offers under the same names.
#define LDAP_DEPRECATED 1
#include <ldap.h>

#include "plugins/dirbind/directory_bind.h"

void directory_prepare(void)
{
    // Reading a global option makes the library read its defaults now.
    int version = 0;
    ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
}

int directory_simple_bind(const char *host, int port, const char *dn, const char *password)
{
    LDAP *handle = ldap_init(host, port);
    if (handle == nullptr)
        return 0;
    // The RFC 1823 open calls start at protocol version 2, which directory
    // servers refuse today; version 3 is the only option this plug-in sets.
    int version = LDAP_VERSION3;
    int result = ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (result == LDAP_OPT_SUCCESS)
        result = ldap_simple_bind_s(handle, dn, password);
    ldap_unbind(handle);
    return result == LDAP_SUCCESS;
}

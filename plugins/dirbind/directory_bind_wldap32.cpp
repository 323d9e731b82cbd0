// Simple binds through the Windows system's LDAP client library (wldap32),
// with the calls of the RFC 1823 interface and the protocol version option.
// Its calls take plain pointers even for the texts they only read, so the
// host, DN and password are copied into buffers of ours first.
#include <windows.h>

#include <winldap.h>

#include <cstring>

#include "common/memory.h"
#include "plugins/dirbind/directory_bind.h"

void directory_prepare(void) {}

int directory_simple_bind(const char *host, int port, const char *dn, const char *password)
{
    char *host_copy = xstrdup(host);
    char *dn_copy = xstrdup(dn);
    char *password_copy = xstrdup(password);
    int accepted = 0;
    LDAP *handle = ldap_initA(host_copy, static_cast<ULONG>(port));
    if (handle != nullptr) {
        // The RFC 1823 open calls start at protocol version 2, which
        // directory servers refuse today; version 3 is the only option set.
        ULONG version = LDAP_VERSION3;
        ULONG result = ldap_set_option(handle, LDAP_OPT_PROTOCOL_VERSION, &version);
        if (result == LDAP_SUCCESS)
            result = ldap_simple_bind_sA(handle, dn_copy, password_copy);
        accepted = result == LDAP_SUCCESS;
        ldap_unbind(handle);
    }
    SecureZeroMemory(password_copy, strlen(password_copy));
    xrelease(password_copy);
    xrelease(dn_copy);
    xrelease(host_copy);
    return accepted;
}

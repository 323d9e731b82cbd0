// A stand-in for the system's wldap32.dll, for tests only: it exports the
// calls dirbind.dll imports, writes each call and the arguments that bound
// it (the time-out of ldap_connect, the host and port of a new handle) as
// one line to the file that WLDAP32_RECORDER_LOG names, and answers as a
// server would that never finishes connecting within the time-out asked
// for: ldap_connect gives LDAP_TIMEOUT. Every other call fails. Loaded in
// place of the system's library (a copy beside the program, and Wine told
// to prefer it), it shows what the plug-in asks of wldap32 where Wine's
// own library does not honour it.
//
// Its own declarations, not winldap.h's: that header declares the calls as
// imports. The calls are cdecl (the caller removes the arguments), as
// wldap32's are.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

struct RecordedTimeval {
    LONG tv_sec;
    LONG tv_usec;
};

// Any non-null handle will do: the plug-in only hands it back.
char fake_handle[64];

const ULONG ldap_success = 0x00;
const ULONG ldap_server_down = 0x51;
const ULONG ldap_timeout = 0x55;
const ULONG ldap_not_supported = 0x5c;

// Appends one line to the log file, when one is named.
void record(const char *format, ...)
{
    const char *path = getenv("WLDAP32_RECORDER_LOG");
    if (path == nullptr)
        return;
    FILE *log = fopen(path, "a");
    if (log == nullptr)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fputc('\n', log);
    fclose(log);
}

}  // namespace

extern "C" {

__declspec(dllexport) void *__cdecl ldap_sslinitA(const char *host, ULONG port, int secure)
{
    record("ldap_sslinitA %s %lu %d", host != nullptr ? host : "(null)", port, secure);
    return fake_handle;
}

__declspec(dllexport) void *__cdecl ldap_initA(const char *host, ULONG port)
{
    record("ldap_initA %s %lu", host != nullptr ? host : "(null)", port);
    return fake_handle;
}

__declspec(dllexport) ULONG __cdecl ldap_set_option(void *, int option, const void *)
{
    record("ldap_set_option 0x%x", option);
    return ldap_success;
}

__declspec(dllexport) ULONG __cdecl ldap_get_option(void *, int option, void *)
{
    record("ldap_get_option 0x%x", option);
    return ldap_not_supported;
}

__declspec(dllexport) ULONG __cdecl ldap_connect(void *, RecordedTimeval *timeout)
{
    if (timeout == nullptr)
        record("ldap_connect no time-out");
    else
        record("ldap_connect %ld s %ld us", timeout->tv_sec, timeout->tv_usec);
    return ldap_timeout;
}

__declspec(dllexport) ULONG __cdecl ldap_unbind(void *)
{
    record("ldap_unbind");
    return ldap_success;
}

__declspec(dllexport) ULONG __cdecl LdapGetLastError(void)
{
    return ldap_server_down;
}

__declspec(dllexport) char *__cdecl ldap_err2stringA(ULONG error)
{
    static char text[] = "recorded failure";
    record("ldap_err2stringA 0x%lx", error);
    return text;
}

// The rest are never to be reached while no connection is made; each says
// it was, and fails.
__declspec(dllexport) ULONG __cdecl ldap_simple_bindA(void *, const char *, const char *)
{
    record("ldap_simple_bindA");
    return static_cast<ULONG>(-1);
}

__declspec(dllexport) ULONG __cdecl ldap_start_tls_sA(void *, ULONG *, void **, void *, void *)
{
    record("ldap_start_tls_sA");
    return ldap_server_down;
}

__declspec(dllexport) ULONG __cdecl ldap_search_ext_sA(void *, const char *, ULONG, const char *, char **, ULONG,
                                                       void *, void *, RecordedTimeval *, ULONG, void **answer)
{
    record("ldap_search_ext_sA");
    if (answer != nullptr)
        *answer = nullptr;
    return ldap_server_down;
}

__declspec(dllexport) ULONG __cdecl ldap_result(void *, ULONG, ULONG, RecordedTimeval *, void **answer)
{
    record("ldap_result");
    if (answer != nullptr)
        *answer = nullptr;
    return static_cast<ULONG>(-1);
}

__declspec(dllexport) ULONG __cdecl ldap_result2error(void *, void *, ULONG)
{
    record("ldap_result2error");
    return ldap_server_down;
}

__declspec(dllexport) ULONG __cdecl ldap_abandon(void *, ULONG)
{
    record("ldap_abandon");
    return ldap_success;
}

__declspec(dllexport) ULONG __cdecl ldap_msgfree(void *)
{
    record("ldap_msgfree");
    return ldap_success;
}

__declspec(dllexport) ULONG __cdecl ldap_count_entries(void *, void *)
{
    record("ldap_count_entries");
    return 0;
}

__declspec(dllexport) void *__cdecl ldap_first_entry(void *, void *)
{
    record("ldap_first_entry");
    return nullptr;
}

__declspec(dllexport) char *__cdecl ldap_get_dnA(void *, void *)
{
    record("ldap_get_dnA");
    return nullptr;
}

__declspec(dllexport) char *__cdecl ldap_first_attributeA(void *, void *, void **)
{
    record("ldap_first_attributeA");
    return nullptr;
}

__declspec(dllexport) char *__cdecl ldap_next_attributeA(void *, void *, void *)
{
    record("ldap_next_attributeA");
    return nullptr;
}

__declspec(dllexport) void **__cdecl ldap_get_values_lenA(void *, void *, const char *)
{
    record("ldap_get_values_lenA");
    return nullptr;
}

__declspec(dllexport) ULONG __cdecl ldap_value_free_len(void **)
{
    record("ldap_value_free_len");
    return ldap_success;
}

__declspec(dllexport) void __cdecl ldap_memfreeA(char *)
{
    record("ldap_memfreeA");
}

__declspec(dllexport) void __cdecl ber_free(void *, int)
{
    record("ber_free");
}

}  // extern "C"

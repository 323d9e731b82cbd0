// Windows back end of the C library layer. The C library's error table is
// short (_sys_nerr texts); the Windows Sockets errors that
// socket_error_to_errno puts into errno lie far beyond it and get texts of
// ours, worded as the POSIX texts for the same conditions.
#include "common/c_library.h"

#include <cstdlib>
#include <cstring>

namespace {

// An error number is looked up in two steps: the C library's own texts cover 0 up to its count,
// and these pairs cover the Windows Sockets numbers above that range.
struct SocketErrorText {
    int number;
    const char *text;
};

// The search compares each number in turn, so gaps such as 10059 are harmless and order does not
// matter.
const SocketErrorText socket_error_texts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file descriptor"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Resource temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Transport endpoint is already connected"},
    {10057, "Transport endpoint is not connected"},
    {10058, "Cannot send after transport endpoint shutdown"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Windows Sockets version not supported"},
    {10093, "Windows Sockets not initialised"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "Valid name, no data record of requested type"},
};

}  // namespace

// The socket errors are not counted, so a loop up to this bound never reaches their texts.
int c_library_error_count(void)
{
    return _sys_nerr;
}

// A library text sits in a buffer that a later strerror call may overwrite, while a socket text is
// a literal that stays valid.
const char *c_library_error_text(int number)
{
    // The lower bound sends negative numbers past strerror, which would answer them with its
    // unknown-error text instead of null.
    if (number >= 0 && number < c_library_error_count())
        return strerror(number);
    // For example, 10054 fails the range test above and is found here as "Connection reset by
    // peer".
    for (const SocketErrorText &entry : socket_error_texts)
        if (entry.number == number)
            return entry.text;
    return nullptr;
}

int c_library_utc_time(time_t when, struct tm *parts)
{
    // Microsoft's gmtime_s takes the result first and the time second, the reverse of gmtime_r,
    // and returns an error code, nonzero for a time before 1970.
    return gmtime_s(parts, &when) == 0 ? 0 : -1;
}

#include "common/host_port.h"

#include <cstring>

#include "common/text.h"

namespace {

// The bytes of a host name, or of an IPv4 address.
int is_name_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// The bytes of an IPv6 address.
int is_address_byte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

const char port_rule[] = "a port is a number from 1 to 65535";

// Reads the port of length bytes at text, digits only. Returns null, or
// the rule it breaks.
const char *read_port(const char *text, size_t length, int *port)
{
    // Room for every port written with a few leading zeros.
    char digits[8];
    if (length >= sizeof digits)
        return port_rule;
    memcpy(digits, text, length);
    digits[length] = '\0';
    unsigned long long value = 0;
    const char *end = read_whole_number(digits, 65535, &value);
    if (end != digits + length || value == 0)
        return port_rule;
    *port = static_cast<int>(value);
    return nullptr;
}

// Copies the host's length bytes at text into host (size bytes).
const char *keep_host(const char *text, size_t length, char *host, size_t size)
{
    if (length == 0)
        return "it names no host";
    if (length >= size)
        return "the host name is too long";
    memcpy(host, text, length);
    host[length] = '\0';
    return nullptr;
}

// Reads the item as the rule says; host is filled only when it is one.
const char *read_item(const char *text, size_t length, int bare_ipv6, char *host, size_t size, int *port)
{
    const char *colons = static_cast<const char *>(memchr(text, ':', length));
    int several_colons = colons != nullptr && memchr(colons + 1, ':', length - (colons + 1 - text)) != nullptr;
    if (length > 0 && text[0] != '[' && bare_ipv6 && several_colons) {
        if (!host_port_is_ipv6(text, length))
            return "an IPv6 address holds only hex digits, colons and dots";
        return keep_host(text, length, host, size);
    }
    size_t host_end = 0;
    const char *reason = nullptr;
    if (length > 0 && text[0] == '[') {
        const char *close = static_cast<const char *>(memchr(text, ']', length));
        if (close == nullptr)
            return "an opening bracket has no closing one";
        host_end = static_cast<size_t>(close - text);
        if (host_end > 1 && !host_port_is_ipv6(text + 1, host_end - 1))
            return "brackets hold an IPv6 address: hex digits, colons and dots, with a colon";
        reason = keep_host(text + 1, host_end - 1, host, size);
        host_end++;
    } else {
        while (host_end < length && text[host_end] != ':') {
            if (!is_name_byte(static_cast<unsigned char>(text[host_end])))
                return "a host name holds only letters, digits, '-', '.' and '_'";
            host_end++;
        }
        reason = keep_host(text, host_end, host, size);
    }
    if (reason != nullptr || host_end == length)
        return reason;
    if (text[host_end] != ':' || host_end + 1 == length)
        return "a port follows a colon";
    return read_port(text + host_end + 1, length - host_end - 1, port);
}

}  // namespace

int host_port_is_ipv6(const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (!is_address_byte(static_cast<unsigned char>(text[i])))
            return 0;
    return memchr(text, ':', length) != nullptr;
}

const char *host_port_read(const char *text, size_t length, int bare_ipv6, char *host, size_t size, int *port)
{
    int kept = *port;
    const char *reason = read_item(text, length, bare_ipv6, host, size, port);
    if (reason != nullptr) {
        copy_bounded(host, "", size);
        *port = kept;
    }
    return reason;
}

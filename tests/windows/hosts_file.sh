#!/bin/sh
# Runs a test with the given hosts file in place of the machine's, in a
# mount namespace of its own but in the network namespace it is started in:
# that of scripts/wine_tests.sh, where the wineserver lives, and a Windows
# program's sockets are the wineserver's. A network namespace of its own,
# as tests/private_network.sh makes, would put the test's servers out of
# their reach. Inside, TEST_PRIVATE_NETWORK=1 is set; outside a network
# namespace of loopback only the test runs as it is, without the variable.
# usage: hosts_file.sh HOSTS COMMAND [ARGUMENT...]
set -eu
hosts=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift

interfaces=$(awk 'NR > 2 { sub(":.*", "", $1); print $1 }' /proc/net/dev 2>/dev/null)
if [ "$interfaces" != "lo" ] || [ "$(id -u)" != 0 ]; then
    echo "hosts_file.sh: not inside the private network of the Wine test run" >&2
    exec "$@"
fi

unshare --mount sh -c '
    set -e
    mount --make-rprivate /
    mount --bind "$1" /etc/hosts
    shift
    TEST_PRIVATE_NETWORK=1 exec "$@"
' sh "$hosts" "$@"

#!/bin/sh
# Runs a test in a private mount and network namespace where names are
# looked up in the given hosts file only: nsswitch.conf says "hosts: files",
# resolv.conf names no server, and only loopback is up, so no look-up and no
# packet leaves the machine, and the machine's own files stay as they are.
# Inside, TEST_PRIVATE_NETWORK=1 is set. Without root or namespaces the test
# runs as it is, without the variable: the cases that need the namespace
# skip themselves.
# usage: private_network.sh HOSTS COMMAND [ARGUMENT...]
set -eu
hosts=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift

if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v ip >/dev/null ||
    ! unshare --mount --net true 2>/dev/null; then
    echo "private_network.sh: no private network namespace here (needs root, unshare and ip)" >&2
    exec "$@"
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
echo "hosts: files" >"$folder/nsswitch.conf"
echo "multi on" >"$folder/host.conf"
: >"$folder/resolv.conf"

status=0
unshare --mount --net sh -c '
    set -e
    mount --make-rprivate /
    mount --bind "$1" /etc/hosts
    for name in nsswitch.conf host.conf resolv.conf; do
        if [ -e "/etc/$name" ]; then mount --bind "$2/$name" "/etc/$name"; fi
    done
    # A name service cache would answer from the machine.
    if [ -d /run/nscd ]; then mount -t tmpfs none /run/nscd; fi
    ip link set lo up
    shift 2
    TEST_PRIVATE_NETWORK=1 exec "$@"
' sh "$hosts" "$folder" "$@" || status=$?
exit $status

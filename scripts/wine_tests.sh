#!/usr/bin/env bash
# Runs the Windows build's tests (ctest in BUILD, default build-win32; the
# same for build-win64) under Wine, with one wineserver for the whole run,
# in a Wine prefix of the build's kind, inside a private mount and
# network namespace: the resolver there reads only a hosts file of ours and
# a resolver configuration that names nothing reachable, so no name a Wine
# process looks up can leave the machine. Extra arguments go to ctest.
# Needs root for the namespace (CI runs as root); skipped without it.
# Wine makes a program's sockets in the wineserver, which runs in this
# namespace: a server a test starts for a Windows program must be in it too
# (a test may change its mount namespace, not its network namespace).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-win32}
[[ $# -gt 0 ]] && shift
build=$(cd "$build" && pwd)
# The kind of Wine prefix the build's files need (win32 or win64).
arch=$(sed -n 's/^WINE_ARCH:INTERNAL=//p' "$build/CMakeCache.txt")
arch=${arch:-win32}

if [[ $(id -u) -ne 0 ]] || ! unshare --mount --net true 2>/dev/null; then
    echo "wine tests skipped: a private mount and network namespace needs root"
    exit 0
fi

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$(hostname)" >"$files/hosts"
echo "hosts: files" >"$files/nsswitch.conf"
echo "multi on" >"$files/host.conf"
echo "nameserver 127.0.0.1" >"$files/resolv.conf"

# The first Wine process of a wineserver starts Wine's background services,
# which keep the output pipe of that process open: started under CTest they
# would keep it waiting, so a throwaway process starts them first.
unshare --mount --net bash -s "$files" "$build" "$arch" "$@" <<'INSIDE'
set -eu
files=$1 build=$2 arch=$3
shift 3
mount --make-rprivate /
for name in hosts nsswitch.conf host.conf resolv.conf; do
    [[ -e /etc/$name ]] && mount --bind "$files/$name" "/etc/$name"
done
if [[ -d /run/nscd ]]; then mount -t tmpfs none /run/nscd; fi
ip link set lo up
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEARCH=$arch
# Our wineserver goes when the run ends, however it ends.
trap 'wineserver -k 2>/dev/null || true' EXIT
# A prefix of the other kind (or a half-made one) is made anew. The prefix
# is made by a Wine process before the lasting wineserver starts: a
# wineserver started first would make it of its own kind, 64-bit.
if [[ -d $WINEPREFIX ]] && ! grep -qx "#arch=$arch" "$WINEPREFIX/system.reg" 2>/dev/null; then
    rm -rf "$WINEPREFIX"
fi
if [[ ! -d $WINEPREFIX ]]; then
    mkdir -p "$WINEPREFIX"
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    wineserver -w
fi
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# Later Wine processes take the kind from the prefix made now.
unset WINEARCH
status=0
(cd "$build" && ctest --output-on-failure -j 4 "$@") || status=1
exit $status
INSIDE

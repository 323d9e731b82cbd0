#!/usr/bin/env python3
"""namewell end to end: plugin_host loads the built plug-in, which asks the C
library resolver; the resolver reads only a hosts file this test writes,
inside a private mount and network namespace, so no look-up leaves the
machine and the machine's own files stay as they are. Needs root; skipped
(status 77) without it.
Then the same plug-in in a process that never started the sockets layer
(BARE_PROBE), which a proxy need not have done: the plug-in must start it.
Usage: test_namewell_resolver.py PLUGIN_HOST NAMEWELL_SO BARE_PROBE
With TARGET_RUNNER set (for the Windows build: "wine"), plugin_host and the
probe run under it, inside the same namespaces."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import RUNNER, SKIP, namespaces_usable  # noqa: E402

HOSTS = """127.0.0.1 localhost
10.20.30.40 alpha.test alpha
10.20.30.41 multi.test
10.20.30.42 multi.test
10.20.30.43 multi.test
"""

# (query, reply bytes); replied with --raw, so a missing line end shows.
CASES = [
    ("$hello", b"$alive\n"),
    ("alpha.test", b"$addr 0 10.20.30.40"),
    ("alpha", b"$addr 0 10.20.30.40"),
    ("10.20.30.40", b"$name 0 alpha.test\n"),
    ("multi.test", b"$addr 0 10.20.30.41"),
    ("10.20.30.43", b"$name 0 multi.test\n"),
    ("unknown.test", b"$fail DNS Domain 'unknown.test' is invalid: Host not found (authoritative).\n"),
    ("10.9.9.9", b"$fail DNS Domain '10.9.9.9' is invalid: Host not found (authoritative).\n"),
    ("10.20.30.400", b"$fail DNS Domain '10.20.30.400' is invalid: Host not found (authoritative).\n"),
    # The same on every system, though Windows Sockets takes "" for the local host.
    ("", b"$fail DNS Domain '' is invalid: Host not found (authoritative).\n"),
    ("it's.test", b"$fail DNS Domain 'it\\'s.test' is invalid: Host not found (authoritative).\n"),
]

# Runs in the new namespaces: puts the test's files over the resolver's,
# hides any name service cache daemon, brings up loopback only.
INSIDE = """set -e
mount --make-rprivate /
mount --bind "$1/hosts" /etc/hosts
mount --bind "$1/nsswitch.conf" /etc/nsswitch.conf
if [ -e /etc/host.conf ]; then mount --bind "$1/host.conf" /etc/host.conf; fi
if [ -e /etc/resolv.conf ]; then mount --bind "$1/resolv.conf" /etc/resolv.conf; fi
if [ -d /run/nscd ]; then mount -t tmpfs none /run/nscd; fi
ip link set lo up
plugin=$2
shift 2
if [ "$1" = bare ]; then
    shift
    exec "$@" "$plugin" alpha.test 10.20.30.40
fi
exec "$@" --raw "$plugin" ignored
"""


def main():
    host, plugin, bare_probe = sys.argv[1], sys.argv[2], sys.argv[3]
    if shutil.which("ip") is None or not namespaces_usable("--net"):
        print("skipped: a private mount and network namespace needs root, unshare and ip")
        return SKIP

    with tempfile.TemporaryDirectory() as folder:
        for name, text in [("hosts", HOSTS), ("nsswitch.conf", "hosts: files\n"),
                           ("host.conf", "multi on\n"), ("resolv.conf", "nameserver 127.0.0.1\n")]:
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        stdin = "".join(query + "\n" for query, _ in CASES).encode()
        result = subprocess.run(["unshare", "--mount", "--net", "sh", "-c", INSIDE, "sh", folder, plugin]
                                + RUNNER + [host], input=stdin, capture_output=True, timeout=60)
        bare = subprocess.run(["unshare", "--mount", "--net", "sh", "-c", INSIDE, "sh", folder, plugin, "bare"]
                              + RUNNER + [bare_probe], capture_output=True, timeout=60)

    expected = b"".join(reply for _, reply in CASES)
    failed = False
    if result.returncode != 0 or result.stderr:
        print(f"exit status {result.returncode}, standard error:\n{result.stderr.decode()}")
        failed = True
    if result.stdout != expected:
        print(f"replies differ\n expected: {expected!r}\n got:      {result.stdout!r}")
        failed = True
    bare_expected = b"$addr 0 10.20.30.40\n$name 0 alpha.test\n\n"
    if bare.returncode != 0 or bare.stdout.replace(b"\r\n", b"\n") != bare_expected:
        print(f"without the sockets layer started by the host: exit status {bare.returncode}\n"
              f" expected: {bare_expected!r}\n got:      {bare.stdout!r}\n{bare.stderr.decode()}")
        failed = True
    if failed:
        return 1
    print(f"{len(CASES)} queries answered from the test's hosts file, also in a host that never "
          "started the sockets layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())

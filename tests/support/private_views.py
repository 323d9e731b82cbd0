"""Runs a test script again inside a private mount and network namespace
where the folders named are overlays of the machine's own: whatever the
test changes there (installs, configuration, logs) lands in a scratch
folder and vanishes with it. /run is a fresh tmpfs and only loopback
exists, so nothing the test starts can reach beyond the machine, and the
machine is left as it was. Needs root.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from support import SKIP
INSIDE = "STATWELL_PRIVATE_VIEWS"

SCRIPT = r"""
set -e
mount --make-rprivate /
scratch=$1; shift
folders=$1; shift
for folder in $folders; do
    mkdir -p "$scratch/upper/$folder" "$scratch/work/$folder"
    mount -t overlay overlay -o "lowerdir=/$folder,upperdir=$scratch/upper/$folder,workdir=$scratch/work/$folder" "/$folder"
done
mount -t tmpfs -o mode=0755 tmpfs /run
ip link set lo up
exec "$@"
"""


def inside():
    """Whether this process already runs in the private views."""
    return os.environ.get(INSIDE) == "1"


def rerun_inside(folders):
    """Runs this script with its arguments again in the private views (the
    folders relative to /, such as "etc" or "usr/lib/cgi-bin") and exits
    with its status; exits with SKIP when that cannot be done here."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        print("skipped: needs root for a private mount and network namespace")
        sys.exit(SKIP)
    scratch = tempfile.mkdtemp(prefix="statwell-views-")
    try:
        status = subprocess.call(["unshare", "--mount", "--net", "sh", "-c", SCRIPT, "sh", scratch, " ".join(folders),
                                  sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:],
                                 env=dict(os.environ, **{INSIDE: "1"}))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(status)


def private_name_service(extra_names=()):
    """Names come from our /etc/hosts alone; no name server is ever asked.
    Needs /etc among the private views."""
    import socket
    names = " ".join(("localhost",) + tuple(extra_names))
    write("/etc/hosts", "127.0.0.1 %s\n127.0.1.1 %s\n::1 localhost\n" % (names, socket.gethostname()))
    write("/etc/nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\nhosts: files\n")
    write("/etc/resolv.conf", "nameserver 127.0.0.1\n")


def write(path, text):
    """Replaces a file (a link included) with text."""
    if os.path.lexists(path):
        os.unlink(path)
    with open(path, "w") as out:
        out.write(text)

"""Helpers shared by the test drivers of every folder: how the target's
programs are run, free loopback ports, waiting for a server's port,
stopping a process of ours, private namespaces, and plugin_host sessions
over (user, password) requests. Its modules: web (statwell under lighttpd
against sample_proxy, HTTP and HTML helpers), stand_in_proxy (a proxy with
the answers a test chooses), hostile (the hostile proxy's replies and their
checks), private_views (private hosts and resolver files).

Every driver, in tests/ or elsewhere, and every benchmark finds it one way:
one line that puts the tests folder first on its path, before it imports
    sys.path.insert(0, os.path.join(<path to the repository>, "tests"))
    import support
    from support import web
CTest and a run by hand then import the same files.
"""

import os
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import time
import urllib.parse

# With TARGET_RUNNER set (the Windows build: wine_run.sh and its prefix),
# every program of the target runs under it; TARGET_SYSTEM=Windows tells the
# drivers to expect that platform's facts.
RUNNER = shlex.split(os.environ.get("TARGET_RUNNER", ""))
WINDOWS = os.environ.get("TARGET_SYSTEM") == "Windows"
# The target's pointer size: the Windows builds say it (TARGET_POINTER_BITS),
# a Linux build is this machine's own.
POINTER_BITS = int(os.environ.get("TARGET_POINTER_BITS", struct.calcsize("P") * 8))

# The exit status CTest takes for a skipped test (SKIP_RETURN_CODE).
SKIP = 77


def free_port():
    """A loopback port that was free a moment ago (bound to 0 and read
    back); callers retry when it is taken."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def stop_process(process, timeout=10):
    """Stops one process of ours by its id: SIGTERM, then SIGKILL."""
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def wait_for_port(port, process, seconds=15):
    """Waits until the server process of ours listens on the loopback port;
    fails when it ends first or the port stays closed."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError("the server ended at start-up, status %d" % process.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise AssertionError("the server did not open port %d" % port)


def namespaces_usable(*kinds):
    """Whether this process can make a mount namespace with private mounts,
    and the further namespaces unshare's options name ("--net", "--uts"):
    root, unshare installed, and the kernel allowing it."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "--mount", *kinds, "sh", "-c", "mount --make-rprivate /"],
                           capture_output=True)
    return probe.returncode == 0


def request_line(user, password):
    """One authenticator request as plugin_host reads it: both fields
    percent-encoded, joined by a blank."""
    return urllib.parse.quote(user, safe="") + " " + urllib.parse.quote(password, safe="")


def run_plugin_host(plugin_host, plugin, config, requests, threads=None, env=None, timeout=60):
    """Runs plugin_host (under RUNNER) with the plug-in and its configuration
    text over the (user, password) requests, from `threads` threads when
    given. Returns (the replies in order, the lines on standard error); an
    exit status other than 0 fails the test."""
    command = RUNNER + [plugin_host] + (["--threads", str(threads)] if threads else []) + [plugin, config]
    stdin = "".join(request_line(user, password) + "\n" for user, password in requests)
    result = subprocess.run(command, input=stdin, capture_output=True, text=True, timeout=timeout, env=env)
    if result.returncode != 0:
        raise AssertionError(f"plugin_host exit {result.returncode}: {result.stderr}")
    return result.stdout.splitlines(), result.stderr.splitlines()

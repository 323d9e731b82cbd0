#!/usr/bin/env python3
"""local_host_name under nss_wrapper, which gives the machine a name of the
test's choosing and looks names up in a hosts file of its own: the official
name when the plain name can be looked up, the plain name when it cannot.
usage: test_host_name.py HOST_NAME_PROBE

With TARGET_RUNNER set (for the Windows build: "wine"), which nss_wrapper
cannot reach, the probe runs instead in private UTS, mount and network
namespaces with the test's host name, hosts file and resolver files (needs
root; skipped without it)."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support import RUNNER, namespaces_usable  # noqa: E402

NSS_WRAPPER = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"
PROBE = None

ROWS = [  # (tag, plain name, hosts file, printed)
    ("listed under an official name", "proxyhost", "127.0.0.1 proxyhost.example.test proxyhost\n",
     "proxyhost.example.test"),
    ("not listed: the plain name stays", "lonely", "127.0.0.1 proxyhost.example.test proxyhost\n", "lonely"),
]

# Runs in the new namespaces: the test's files over the resolver's, the
# test's host name, loopback only.
INSIDE = """set -e
mount --make-rprivate /
for name in hosts nsswitch.conf resolv.conf; do
    if [ -e /etc/$name ]; then mount --bind "$1/$name" /etc/$name; fi
done
ip link set lo up
hostname "$2"
shift 2
exec "$@"
"""


class LocalHostNameInNamespaces(unittest.TestCase):
    @unittest.skipUnless(RUNNER, "the plain build is tested through nss_wrapper")
    @unittest.skipUnless(RUNNER and namespaces_usable("--uts", "--net"), "private namespaces need root")
    def test_official_name_or_plain_name(self):
        for tag, plain, hosts_text, expected in ROWS:
            with self.subTest(tag), tempfile.TemporaryDirectory() as folder:
                for name, text in [("hosts", hosts_text), ("nsswitch.conf", "hosts: files\n"),
                                   ("resolv.conf", "nameserver 127.0.0.1\n")]:
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(text)
                result = subprocess.run(["unshare", "--uts", "--mount", "--net", "sh", "-c", INSIDE, "sh", folder,
                                         plain] + RUNNER + [PROBE], capture_output=True, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout.replace("\r", ""), result.stderr),
                                 (0, expected + "\n", ""))


@unittest.skipIf(RUNNER, "nss_wrapper cannot act on a process under a runner")
@unittest.skipUnless(os.path.exists(NSS_WRAPPER), "nss_wrapper is not installed")
class LocalHostName(unittest.TestCase):
    def test_official_name_or_plain_name(self):
        for tag, plain, hosts_text, expected in ROWS:
            with self.subTest(tag), tempfile.TemporaryDirectory() as folder:
                hosts = os.path.join(folder, "hosts")
                with open(hosts, "w") as f:
                    f.write(hosts_text)
                env = dict(os.environ)
                env.update({
                    "LD_PRELOAD": NSS_WRAPPER,
                    "NSS_WRAPPER_HOSTS": hosts,
                    "NSS_WRAPPER_HOSTNAME": plain,
                    # Deep binding clashes with the sanitizer runtime, which
                    # need not come first for this preload.
                    "NSS_WRAPPER_DISABLE_DEEPBIND": "1",
                    "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                           "verify_asan_link_order=0"])),
                })
                result = subprocess.run([PROBE], capture_output=True, text=True, env=env, timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, expected + "\n", ""))


if __name__ == "__main__":
    PROBE = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)

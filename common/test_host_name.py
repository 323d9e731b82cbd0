#!/usr/bin/env python3
"""local_host_name under nss_wrapper, which gives the machine a name of the
test's choosing and looks names up in a hosts file of its own: the official
name when the plain name can be looked up, the plain name when it cannot.
usage: test_host_name.py HOST_NAME_PROBE"""
import os
import subprocess
import sys
import tempfile
import unittest

NSS_WRAPPER = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"
PROBE = None


@unittest.skipUnless(os.path.exists(NSS_WRAPPER), "nss_wrapper is not installed")
class LocalHostName(unittest.TestCase):
    def test_official_name_or_plain_name(self):
        rows = [  # (tag, plain name, hosts file, printed)
            ("listed under an official name", "proxyhost", "127.0.0.1 proxyhost.example.test proxyhost\n",
             "proxyhost.example.test"),
            ("not listed: the plain name stays", "lonely", "127.0.0.1 proxyhost.example.test proxyhost\n",
             "lonely"),
        ]
        for tag, plain, hosts_text, expected in rows:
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

#!/usr/bin/env python3
"""What dirbind.dll asks of wldap32 before it sends a password: for every
server, ldap_connect with DIRBIND_TIMEOUT as its time-out, and no bind
when the connection is not made within it. Wine's wldap32 does not honour
that time-out (an ldaps handshake with a server that never answers holds
the request), so the plug-in runs here over a stand-in wldap32.dll that
records each call and its arguments and answers ldap_connect with
LDAP_TIMEOUT, as Windows documents it for a connection not made in time.

usage: test_dirbind_connect_bound.py PLUGIN_HOST DIRBIND_DLL RECORDER_DLL
Windows build only, under Wine (TARGET_RUNNER)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import RUNNER, request_line  # noqa: E402

PLUGIN_HOST = DIRBIND = RECORDER = None

NO_SERVER_ANSWERS = ("dirbind: no directory server answers (each is down, unreachable or silent), so every "
                     "user is refused until one does: ")


def run_recorded(config, seconds):
    """Runs one request through copies of plugin_host and dirbind.dll that
    sit beside the stand-in wldap32.dll, with Wine told to take that one.
    Returns (replies, lines on standard error, recorded calls)."""
    with tempfile.TemporaryDirectory() as folder:
        host = shutil.copy(PLUGIN_HOST, folder)
        plugin = shutil.copy(DIRBIND, folder)
        shutil.copy(RECORDER, os.path.join(folder, "wldap32.dll"))
        log = os.path.join(folder, "calls.txt")
        env = dict(os.environ, WINEDLLOVERRIDES="wldap32=n", WLDAP32_RECORDER_LOG=log,
                   DIRBIND_TIMEOUT=str(seconds), LDAPNOINIT="1")
        result = subprocess.run(RUNNER + [host, plugin, config], input=request_line("alice", "secret") + "\n",
                                capture_output=True, text=True, timeout=60, env=env)
        calls = open(log).read().splitlines() if os.path.exists(log) else []
    return result.stdout.splitlines(), result.stderr.replace("\r\n", "\n").splitlines(), calls


class ConnectBound(unittest.TestCase):
    def test_every_server_gets_the_time_out_before_any_bind(self):
        rows = [  # tag, configuration text, seconds, the handles made in turn
            ("one ldaps server", "ldaps://127.0.0.1:1636", 3, ["ldap_sslinitA 127.0.0.1 1636 1"]),
            ("ldaps then ldap", "ldaps://127.0.0.1:1636 ldap://127.0.0.1:1389", 7,
             ["ldap_sslinitA 127.0.0.1 1636 1", "ldap_initA 127.0.0.1 1389"]),
            ("host list", "127.0.0.1:1389", 2, ["ldap_initA 127.0.0.1:1389 389"]),
        ]
        for tag, config, seconds, handles in rows:
            with self.subTest(tag):
                replies, said, calls = run_recorded(config, seconds)
                self.assertEqual(replies, ["ERR"])
                self.assertEqual(len(said), 1, said)
                self.assertTrue(said[0].startswith(NO_SERVER_ANSWERS), said)
                made = [call for call in calls if call.startswith(("ldap_sslinitA", "ldap_initA"))]
                connects = [call for call in calls if call.startswith("ldap_connect")]
                self.assertEqual(made, handles, calls)
                self.assertEqual(connects, [f"ldap_connect {seconds} s 0 us"] * len(handles), calls)
                # Each handle is connected before anything else is asked of
                # it, and released when it fails; no password is sent.
                self.assertNotIn("ldap_simple_bindA", calls)
                self.assertNotIn("ldap_start_tls_sA", calls)
                self.assertEqual(calls.count("ldap_unbind"), len(handles), calls)
                for handle in handles:
                    position = calls.index(handle)
                    following = [c for c in calls[position + 1:] if not c.startswith("ldap_set_option")]
                    self.assertEqual(following[0], f"ldap_connect {seconds} s 0 us", calls)


if __name__ == "__main__":
    PLUGIN_HOST, DIRBIND, RECORDER = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]], verbosity=2)

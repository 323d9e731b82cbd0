#!/usr/bin/env python3
"""acctgate.dll through plugin_host.exe under Wine.

Wine's account services are stubs: LogonUserW accepts every user and
password and gives a token that CheckTokenMembership cannot read, so every
membership check fails under Wine. Nothing here proves a Windows logon or a
real membership; that needs a real Windows machine (the membership through
a token, with the group's name compared exactly, is shown on this
process's own token by acctgate_token_test). These tests show:
- the refusals that must come before any logon is tried;
- that no group name, in any letter case, lets a request through the
  stubs.
No test here expects "OK": under Wine that answer would come from the stubs,
not from a logon or a membership, so it would prove nothing.
Usage: test_acctgate_wine.py PLUGIN_HOST ACCTGATE_DLL (TARGET_RUNNER names Wine)"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import RUNNER  # noqa: E402

HOST = PLUGIN = None
WINE_GROUP = "Administrators"  # the group Wine's own user is in


def replies(group, lines):
    result = subprocess.run(RUNNER + [HOST, PLUGIN, group], input="".join(l + "\n" for l in lines),
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"plugin_host exit {result.returncode}: {result.stderr}")
    return result.stdout.splitlines()


class AcctgateUnderWine(unittest.TestCase):
    def check(self, group, rows):
        got = replies(group, [line for _, line, _ in rows])
        self.assertEqual(len(got), len(rows))
        for (tag, line, expected), reply in zip(rows, got):
            with self.subTest(tag):
                self.assertEqual(reply, expected, line)

    def test_refused_before_any_logon(self):
        self.check(WINE_GROUP, [
            ("empty user", " secret", "ERR"),
            ("empty password", "alice", "ERR"),
            ("user ends in its only backslash", "DOM\\ secret", "ERR"),
            ("user string of 256 bytes", "u" * 256 + " secret", "ERR"),
        ])

    def test_group_compared_exactly(self):
        rows = [("plain user", "alice secret"), ("domain user", "DOM\\alice secret"),
                ("nested backslash", "A\\B\\C secret")]
        for group in ["administrators", "ADMINISTRATORS", "Administrator", "Administrators ", "Users", "a" * 256]:
            with self.subTest(group=group):
                self.check(group, [(tag, line, "ERR") for tag, line in rows])


if __name__ == "__main__":
    HOST, PLUGIN = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)

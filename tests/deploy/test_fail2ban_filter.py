"""The fail2ban filter on Apache's own form of a CGI's line ("AH01215: ",
which mod_cgid writes where its error log is no file it can hand over,
such as syslog), with the real fail2ban-regex: statwell's lines after that
prefix are matched in full from the line's start, and a forged one after
any other of Apache's prefixes, or after a prefix that is not mod_cgi's
own, is not. The servers' real logs are the deploy test's.

    python3 tests/deploy/test_fail2ban_filter.py
"""

import ast
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
FILTER = os.path.join(TOP, "docs", "examples", "fail2ban", "filter.d", "statwell.conf")


def matched(log, mode):
    """The addresses that the filter in mode takes from log, in order."""
    done = subprocess.run(["fail2ban-regex", "--out", "row", os.path.join(HERE, "fail2ban", log),
                           "%s[mode=%s]" % (FILTER, mode)], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return [ast.literal_eval(line.rstrip(","))[0] for line in done.stdout.splitlines() if line.startswith("[")]


class Filter(unittest.TestCase):
    def test_forms(self):
        for log, mode, addresses in [
                # AH01215 with and without "stderr from", mod_cgi's and
                # mod_cgid's, and a raw line; forged ones in a Referer and
                # after another module's prefix match nothing.
                ("apache_ah01215.log", "normal", ["192.0.2.21", "192.0.2.22", "192.0.2.23", "192.0.2.24"]),
                # nginx's mode reads none of Apache's forms.
                ("apache_ah01215.log", "nginx", [])]:
            with self.subTest(log=log, mode=mode):
                self.assertEqual(matched(log, mode), addresses)


if __name__ == "__main__":
    if shutil.which("fail2ban-regex") is None:
        print("skipped: fail2ban-regex is not installed")
        sys.exit(77)
    unittest.main(verbosity=2)

#!/usr/bin/env python3
"""Drives passfold through plugin_host with password files whose hashes were
made by the system's crypt. Usage: test_passfold.py PLUGIN_HOST PASSFOLD_SO
With TARGET_RUNNER set (for the Windows build: "wine"), plugin_host runs
under it."""
import os
import shlex
import subprocess
import sys
import tempfile
import unittest
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import crypt

HOST = PLUGIN = None
RUNNER = shlex.split(os.environ.get("TARGET_RUNNER", ""))


def system_hash(password, salt):
    result = crypt.crypt(password, salt)
    assert result is not None and len(result) == 13, (password, salt)
    return result


class Passfold(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "passwd")

    def tearDown(self):
        self.folder.cleanup()

    def write(self, text, modified=None):
        with open(self.path, "w", newline="") as f:
            f.write(text)
        if modified is not None:
            os.utime(self.path, (modified, modified))

    def run_host(self, stdin, config=None):
        result = subprocess.run(RUNNER + [HOST, PLUGIN, config or self.path], input=stdin,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def test_requests_against_a_file(self):
        self.write("# users of the proxy\n"
                   f"alice:{system_hash('wonderland', 'a7')}:1001\n"
                   f"bob smith:{system_hash('pass word', 'Zq')}\r\n"
                   f"carol:{system_hash('12345678', '..')}\n"
                   f"dave:{system_hash('', '/.')}\n"
                   f" eve:{system_hash('indented', 'eV')}\n")
        rows = [  # (tag, request line, reply)
            ("right password", "alice wonderland", "OK"),
            ("wrong password", "alice wonderLand", "ERR"),
            ("unknown user", "mallory wonderland", "ERR"),
            ("letter case of the name counts", "Alice wonderland", "ERR"),
            ("blank in name and password, CRLF line", "bob%20smith pass word", "OK"),
            ("only eight characters count", "carol 123456789abc", "OK"),
            ("seven characters are not eight", "carol 1234567", "ERR"),
            ("empty password", "dave", "OK"),
            ("indented line ignored", "%20eve indented", "ERR"),
            ("nor read without its indent", "eve indented", "ERR"),
        ]
        status, out, err = self.run_host("".join(line + "\n" for _, line, _ in rows).encode())
        self.assertEqual((status, err), (0, ""))
        for (tag, line, reply), got in zip(rows, out.split("\n")):
            with self.subTest(tag):
                self.assertEqual(got, reply, line)
        self.assertEqual(len(out.split("\n")), len(rows) + 1)

    def test_file_changes_while_the_host_runs(self):
        self.write(f"alice:{system_hash('first', 'ab')}\n", 1700000000)
        host = subprocess.Popen(RUNNER + [HOST, PLUGIN, self.path], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def ask(line):
            host.stdin.write(line + "\n")
            host.stdin.flush()
            return host.stdout.readline().rstrip("\n")

        try:
            self.assertEqual(ask("alice first"), "OK")
            # Same second: not seen; a later time: seen.
            self.write(f"alice:{system_hash('second', 'cd')}\n", 1700000000)
            self.assertEqual(ask("alice second"), "ERR")
            os.utime(self.path, (1700000005, 1700000005))
            self.assertEqual(ask("alice second"), "OK")
            self.assertEqual(ask("alice first"), "ERR")
            # An older copy put back is loaded too.
            self.write(f"alice:{system_hash('first', 'ab')}\n", 1600000000)
            self.assertEqual(ask("alice first"), "OK")
            # Gone: the last users stay in force.
            os.unlink(self.path)
            self.assertEqual(ask("alice first"), "OK")
        finally:
            out, err = host.communicate(timeout=60)
        self.assertEqual((host.returncode, out, err), (0, "", ""))

    def test_missing_file_refuses_everyone(self):
        status, out, err = self.run_host(b"alice first\n\n",
                                         config=os.path.join(self.folder.name, "absent"))
        self.assertEqual((status, out, err), (0, "ERR\nERR\n", ""))


if __name__ == "__main__":
    HOST, PLUGIN = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)

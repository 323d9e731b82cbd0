#!/usr/bin/env python3
"""Drives plugin_host with small test plug-ins: request decoding, reply
printing, --threads ordering, the contract checks and the load errors.
Usage: test_plugin_host.py HOST ECHO_AUTH ECHO_LOOKUP MISBEHAVING LACKS_REQUEST LACKS_INIT
With TARGET_RUNNER set (for the Windows build: "wine"), the host runs under it."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import POINTER_BITS, RUNNER  # noqa: E402

HOST = ECHO_AUTH = ECHO_LOOKUP = MISBEHAVING = LACKS_REQUEST = LACKS_INIT = None


def run(args, stdin=b"", cwd=None):
    result = subprocess.run(RUNNER + [HOST] + args, input=stdin, capture_output=True, timeout=60, cwd=cwd)
    return result.returncode, result.stdout, result.stderr.decode()


class Requests(unittest.TestCase):
    def test_authenticator_lines_are_split_and_decoded(self):
        rows = [  # (tag, input line, reply printed)
            ("plain", b"alice secret\n", b"my config|alice|secret\n"),
            ("first blank splits, %20 inside a field", b"bob%20smith pass word%20x\n",
             b"my config|bob smith|pass word x\n"),
            ("no blank: empty password", b"carol\n", b"my config|carol|\n"),
            ("plus stays, bad and %00 escapes stay", b"a+b c%41%zz%00\n", b"my config|a+b|cA%zz%00\n"),
            ("carriage return stripped", b"dave pw\r\n", b"my config|dave|pw\n"),
            ("empty line is a request", b"\n", b"my config||\n"),
            ("reply with its own line end", b"newline x\n", b"ends in a line end\n"),
            ("empty reply", b"empty x\n", b"\n"),
        ]
        for tag, line, expected in rows:
            with self.subTest(tag):
                status, out, err = run([ECHO_AUTH, "my config"], line)
                self.assertEqual((status, out, err), (0, expected, ""))
        # All at once, the last line without a line end.
        stdin = b"".join(line for _, line, _ in rows) + b"eve x"
        status, out, err = run([ECHO_AUTH, "my config"], stdin)
        self.assertEqual(out, b"".join(e for _, _, e in rows) + b"my config|eve|x\n")
        self.assertEqual((status, err), (0, ""))

    def test_lookup_query_is_passed_unchanged(self):
        status, out, err = run([ECHO_LOOKUP, "ignored"], b"a b%20c+d\nends|\n$hello\r\n")
        self.assertEqual((status, out, err), (0, b"a b%20c+d\nends\n$hello\n", ""))

    def test_line_with_nul_is_refused_unsent(self):
        """A raw NUL would cut the text the plug-in sees; such a line gets
        the refusal of its kind and a note, the plug-in is never called."""
        rows = [  # tag, arguments, input, output
            ("authenticator, in the user", [ECHO_AUTH, "c"], b"alice\0mallory wonderland\nu p\n",
             b"ERR\nc|u|p\n"),
            ("authenticator, in the password", [ECHO_AUTH, "c"], b"u p\0q\n", b"ERR\n"),
            ("authenticator, threads", ["--threads", "2", "--reentrant", ECHO_AUTH, "c"],
             b"a b\n\0\nd e\n", b"c|a|b\nERR\nc|d|e\n"),
            ("name lookup", [ECHO_LOOKUP, "x"], b"local\0host\nq\n",
             b"$fail The query holds a NUL byte.\nq\n"),
        ]
        for tag, args, stdin, expected in rows:
            with self.subTest(tag):
                status, out, err = run(args, stdin)
                self.assertEqual((status, out), (0, expected))
                refused = [n + 1 for n, line in enumerate(stdin.split(b"\n")) if b"\0" in line]
                self.assertEqual(err.splitlines(), [
                    f"plugin_host: line {n}: refused without calling the plug-in: the line holds a NUL byte, "
                    "which would cut the request short" for n in refused])

    @unittest.skipIf(RUNNER, "reads the resident size from Linux's /proc")
    def test_memory_stays_flat_over_many_requests(self):
        """Answering line after line keeps the host's resident memory flat:
        the calls it has answered are not kept for ever."""
        env = dict(os.environ)
        # Freed blocks are not to be held back by a sanitizer's quarantine.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "quarantine_size_mb=0"]))
        host = subprocess.Popen(RUNNER + [HOST, ECHO_LOOKUP, "x"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env)
        query = b"a-query-long-enough-to-be-kept-on-the-heap.example\n"

        def answer(count):
            # Batches small enough that neither pipe fills while the other waits.
            for _ in range(count // 1000):
                host.stdin.write(query * 1000)
                host.stdin.flush()
                got = 0
                while got < 1000 * len(query):
                    chunk = host.stdout.read1(1000 * len(query) - got)
                    self.assertTrue(chunk, "plugin_host ended early")
                    got += len(chunk)

        def resident_kib():
            with open(f"/proc/{host.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
            self.fail("no VmRSS")

        try:
            answer(20000)
            settled = resident_kib()
            answer(180000)
            grown = resident_kib() - settled
        finally:
            host.stdin.close()
            host.wait(60)
            host.stdout.close()
            host.stderr.close()
        # 180,000 calls kept would be several MiB.
        self.assertLess(grown, 1024, f"resident memory grew by {grown} KiB over 180,000 requests")

    def test_raw_prints_reply_bytes_exactly(self):
        status, out, err = run(["--raw", ECHO_LOOKUP, "x"], b"one|two\nthree\n\nfour|\n")
        self.assertEqual((status, out, err), (0, b"one\ntwothreefour\n", ""))
        status, out, _ = run(["--raw", ECHO_AUTH, "c"], b"empty x\nnewline x\nu p\n")
        self.assertEqual(out, b"ends in a line end\nc|u|p")

    def test_bare_file_name_loads_from_current_folder(self):
        folder, name = os.path.split(ECHO_LOOKUP)
        status, out, err = run([name, "x"], b"q\n", cwd=folder)
        self.assertEqual((status, out, err), (0, b"q\n", ""))

    def test_threads_reply_in_input_order(self):
        waits = [80, 70, 60, 50, 40, 30, 20, 10, 5, 0]
        stdin = b"".join(b"wait=%d x\n" % w for w in waits) + b"peak x\n"
        expected = [b"waited %d" % w for w in waits]
        for threads in ["1", "4"]:
            with self.subTest(threads=threads):
                status, out, err = run(["--threads", threads, "--reentrant", ECHO_AUTH, "c"], stdin)
                self.assertEqual((status, err), (0, ""))
                lines = out.split(b"\n")
                self.assertEqual(lines[:-2], expected)
                self.assertEqual(lines[-1], b"")
                peak = int(lines[-2].split()[1])
                if threads == "1":
                    self.assertEqual(peak, 1)
                else:
                    self.assertGreater(peak, 1, "requests were not sent concurrently")


class ContractChecks(unittest.TestCase):
    def test_each_breach_is_reported_with_its_line(self):
        stdin = b"ok x\nsilent x\ntwice x\nchanged x\nstale x\nthread x\nnull x\nstatus x\nok x\n"
        status, out, err = run([MISBEHAVING, "c"], stdin)
        self.assertEqual(status, 2)
        # Every line still gets its place in the output; the first reply counts.
        self.assertEqual(out, b"OK\n\nERR\nOK\nOK\n\n\nOK\nOK\n")
        self.assertEqual(err.splitlines(), [
            "plugin_host: line 2: no reply callback before Authenticate returned",
            "plugin_host: line 3: 2 reply callbacks in one request, expected exactly one",
            "plugin_host: line 4: reply callback with a changed cookie",
            "plugin_host: line 5: reply callback with the cookie of request line 4",
            "plugin_host: line 6: reply callback on another thread than the caller's",
            "plugin_host: line 6: no reply callback before Authenticate returned",
            "plugin_host: line 7: reply text is null",
            "plugin_host: line 8: Authenticate returned 1, expected 0",
        ])

    def test_cookie_of_a_long_finished_request(self):
        """A cookie from many requests back is still known as one handed out,
        though its call is no longer kept."""
        status, out, err = run([MISBEHAVING, "c"], b"ok x\n" * 500 + b"oldest x\n")
        self.assertEqual((status, out), (2, b"OK\n" * 501))
        self.assertEqual(err.splitlines(),
                         ["plugin_host: line 501: reply callback with the cookie of an earlier request"])

    def test_breaches_under_threads_keep_their_lines(self):
        stdin = b"ok x\nchanged x\nok x\nsilent x\ntwice x\nok x\n" * 3
        status, out, err = run(["--threads", "3", "--reentrant", MISBEHAVING, "c"], stdin)
        self.assertEqual(status, 2)
        self.assertEqual(out, b"OK\nOK\nOK\n\nERR\nOK\n" * 3)
        expected = []
        for base in (0, 6, 12):
            expected += [
                f"plugin_host: line {base + 2}: reply callback with a changed cookie",
                f"plugin_host: line {base + 4}: no reply callback before Authenticate returned",
                f"plugin_host: line {base + 5}: 2 reply callbacks in one request, expected exactly one",
            ]
        self.assertEqual(err.splitlines(), expected)

    def test_cookie_keeps_every_bit(self):
        # With 64-bit pointers every cookie lies above 4 GiB: one cut to 32
        # bits is caught, and a whole one reaches the callback unchanged.
        status, out, err = run([MISBEHAVING, "c"], b"narrow x\nok x\n")
        if POINTER_BITS == 64:
            self.assertEqual((status, out), (2, b"OK\nOK\n"))
            self.assertEqual(err.splitlines(), ["plugin_host: line 1: reply callback with a changed cookie"])
        else:
            self.assertEqual((status, out, err), (0, b"OK\nOK\n", ""))

    def test_kept_contract_gives_status_zero(self):
        status, out, err = run([MISBEHAVING, "c"], b"ok x\n")
        self.assertEqual((status, out, err), (0, b"OK\n", ""))


class Failures(unittest.TestCase):
    def test_unusable_libraries(self):
        with tempfile.TemporaryDirectory() as folder:
            not_a_library = os.path.join(folder, "text.so")
            with open(not_a_library, "w") as f:
                f.write("not a library\n")
            rows = [
                ("missing file", os.path.join(folder, "absent.so"), "cannot load"),
                ("not a library", not_a_library, "cannot load"),
                ("no request export", LACKS_REQUEST, "exports neither DNSLookup nor Authenticate"),
                ("no Init", LACKS_INIT, "does not export Init"),
            ]
            for tag, path, message in rows:
                with self.subTest(tag):
                    status, out, err = run([path, "c"], b"u p\n")
                    self.assertEqual((status, out), (1, b""))
                    self.assertIn(message, err)
                    self.assertIn(path, err)

    def test_bad_command_lines(self):
        rows = [
            ("nothing", []),
            ("no configuration", [ECHO_AUTH]),
            ("too many", [ECHO_AUTH, "c", "extra"]),
            ("threads without number", ["--threads"]),
            ("threads zero", ["--threads", "0", ECHO_AUTH, "c"]),
            ("threads not a number", ["--threads", "4x", ECHO_AUTH, "c"]),
            ("threads too many", ["--threads", "100000", ECHO_AUTH, "c"]),
            ("unknown option", ["--fast", ECHO_AUTH, "c"]),
        ]
        for tag, args in rows:
            with self.subTest(tag):
                status, out, err = run(args, b"u p\n")
                self.assertEqual((status, out), (1, b""))
                self.assertIn("usage: plugin_host [--raw] [--threads N] [--reentrant] PLUGIN CONFIG", err)

    def test_threads_only_for_reentrant_plugins(self):
        """Above one thread only for acctgate and dirbind, known by their
        file names, or for a library marked --reentrant; passfold and
        namewell, and any other library, are refused before loading."""
        ending = os.path.splitext(ECHO_AUTH)[1]
        with tempfile.TemporaryDirectory() as folder:
            def copy_as(name):
                path = os.path.join(folder, name)
                with open(ECHO_AUTH, "rb") as source, open(path, "wb") as target:
                    target.write(source.read())
                return path
            rows = [  # tag, arguments, exit status
                ("acctgate by name", ["--threads", "2", copy_as("acctgate" + ending), "c"], 0),
                ("dirbind by name, case-blind", ["--threads", "2", copy_as("DirBind" + ending.upper()), "c"], 0),
                ("passfold", ["--threads", "2", copy_as("passfold" + ending), "c"], 1),
                ("namewell", ["--threads", "8", copy_as("namewell" + ending), "c"], 1),
                ("a name that only starts like one", ["--threads", "2", copy_as("dirbind2" + ending), "c"], 1),
                ("another library", ["--threads", "2", ECHO_AUTH, "c"], 1),
                ("another library, marked", ["--reentrant", "--threads", "2", ECHO_AUTH, "c"], 0),
                ("one thread is always allowed", ["--threads", "1", copy_as("passfold" + ending), "c"], 0),
            ]
            for tag, args, expected in rows:
                with self.subTest(tag):
                    status, out, err = run(args, b"u p\n")
                    self.assertEqual(status, expected, err)
                    if expected == 0:
                        self.assertEqual((out, err), (b"c|u|p\n", ""))
                    else:
                        self.assertEqual(out, b"")
                        self.assertIn("is not marked reentrant: a host never enters it from two threads at once",
                                      err)

    def test_unwritable_output(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(RUNNER + [HOST, ECHO_LOOKUP, "x"], input=b"q\n", stdout=full,
                                    stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cannot write the replies", result.stderr)

    def test_help(self):
        status, out, err = run(["--help"])
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(out.startswith(b"usage: plugin_host [--raw] [--threads N] [--reentrant] PLUGIN CONFIG\n"))

    def test_version(self):
        status, out, err = run(["--version"])
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out.decode(), r"^plugin_host \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    HOST, ECHO_AUTH, ECHO_LOOKUP, MISBEHAVING, LACKS_REQUEST, LACKS_INIT = sys.argv[1:7]
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""sample_proxy's answers, its request bounds and its clean stop.

    python3 test_sample_proxy.py BUILD_DIR
"""

import base64
import os
import signal
import socket
import subprocess
import sys
import time
import unittest

BUILD_DIR = None
MANAGER, PASSWORD = "boss", "pa$$ word"


def ask(port, data, timeout=10):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(data)
        reply = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return reply
            reply += chunk


class SampleProxy(unittest.TestCase):
    def setUp(self):
        self.process = subprocess.Popen(
            [os.path.join(BUILD_DIR, "bin", "sample_proxy"), "--port", "0", "--manager", MANAGER,
             "--password", PASSWORD, "--big-bytes", "123457"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.process.stdout.close)
        self.addCleanup(self.stop)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def test_answers(self):
        good = base64.b64encode(("%s:%s" % (MANAGER, PASSWORD)).encode()).decode()
        bad = base64.b64encode(b"boss:guess").decode()
        cases = [
            ("empty operation is the menu", "", "", 200, b" clients\tCache Client List\tprotected\n"),
            ("menu", "menu", "", 200, b" info\tGeneral Runtime Information\tpublic\n"),
            ("report", "counters", "", 200, b"Protocol\tRequests\t\tKilobytes\t\t\n"),
            ("hidden is served", "objects", "", 200, b"KEY "),
            ("protected without credentials", "clients", "", 401, b"needs the cache manager"),
            ("protected, wrong password", "clients", "Authorization: Basic %s\r\n" % bad, 401, b""),
            ("protected, Authorization", "clients", "Authorization: Basic %s\r\n" % good, 200, b"alice"),
            ("protected, Proxy-Authorization", "config",
             "Proxy-Authorization: Basic %s\r\n" % good, 200, b"http_port"),
            ("disabled", "shutdown", "", 403, b"disabled"),
            ("unknown", "nothing", "", 404, b"unknown"),
            ("no traversal", "../menu", "", 404, b""),
        ]
        for tag, operation, headers, status, body in cases:
            with self.subTest(tag):
                request = "GET cache_object://localhost/%s HTTP/1.0\r\nAccept: */*\r\n%s\r\n" % (
                    operation, headers)
                reply = ask(self.port, request.encode())
                head, _, rest = reply.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.0 %d " % status), head)
                self.assertIn(body, rest)
                self.assertEqual(b"WWW-Authenticate: Basic" in head, status == 401)

    def test_big_report_has_the_size_asked_for(self):
        reply = ask(self.port, b"GET cache_object://localhost/big HTTP/1.0\r\n\r\n")
        body = reply.partition(b"\r\n\r\n")[2]
        self.assertEqual(len(body), 123457)
        self.assertTrue(body.endswith(b"\n"))
        self.assertTrue(body.startswith(b"Store block 0000001: objects by size and use\n"
                                        b"Object\tSize\t\tUse\t\tAge\n"))

    def test_bad_requests(self):
        cases = [
            ("not cache_object", b"GET http://localhost/ HTTP/1.0\r\n\r\n"),
            ("head over the bound", b"GET cache_object://localhost/ HTTP/1.0\r\nX: " + b"a" * 9000),
            ("head cut short", b"GET cache_object://localhost/ HTTP/1.0\r\n"),
        ]
        for tag, request in cases:
            with self.subTest(tag):
                with socket.create_connection(("127.0.0.1", self.port), timeout=10) as connection:
                    connection.sendall(request)
                    if tag == "head cut short":
                        connection.shutdown(socket.SHUT_WR)
                    self.assertTrue(connection.recv(100).startswith(b"HTTP/1.0 400 "))

    def test_help_and_bad_command_lines(self):
        program = os.path.join(BUILD_DIR, "bin", "sample_proxy")
        cases = [("--help", ["--help"], 0), ("unknown option", ["--colour", "red"], 2),
                 ("option without its value", ["--port"], 2), ("port out of range", ["--port", "65536"], 2)]
        for tag, arguments, status in cases:
            with self.subTest(tag):
                result = subprocess.run([program] + arguments, capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, status)
                usage = result.stdout if status == 0 else result.stderr
                self.assertTrue(usage.startswith("usage: sample_proxy [--address IPV4-OR-IPV6] [--port N]"), usage)
                self.assertEqual(result.stdout if status else result.stderr, "")

    def test_sigterm_stops_even_with_an_idle_client(self):
        idle = socket.create_connection(("127.0.0.1", self.port))
        self.addCleanup(idle.close)
        time.sleep(0.2)  # the server now waits for the idle client's request
        started = time.monotonic()
        os.kill(self.process.pid, signal.SIGTERM)
        self.assertEqual(self.process.wait(5), 0)
        self.assertLess(time.monotonic() - started, 2)


if __name__ == "__main__":
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)

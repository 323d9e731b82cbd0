"""scripts/demo.sh on programs already built: it starts, prints where to go
and whom to log in as, serves the login and the menu, and Ctrl-C (SIGINT)
stops both servers."""

import os
import re
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.web import Page  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "demo.sh")


def read_banner(process, timeout=30):
    """The demo's output up to its "Press Ctrl-C" line."""
    lines = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        lines.append(line)
        if line.startswith("Press Ctrl-C"):
            break
    return "".join(lines)


class Demo(unittest.TestCase):
    def start_demo(self):
        """The demo on a free web port; another try when the port was taken
        between our probe and the demo's start."""
        for _ in range(3):
            web_port = web.free_port()
            process = subprocess.Popen(
                ["bash", SCRIPT, "--no-build", "--build", web.BUILD_DIR,
                 "--port", str(web_port), "--proxy-port", "0"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            self.addCleanup(process.stdout.close)
            self.addCleanup(web.stop_process, process)
            banner = read_banner(process)
            if "lighttpd did not start" not in banner:
                return process, web_port, banner
            process.wait()
        self.fail("the demo did not start:\n" + banner)

    def test_demo_serves_and_stops_on_ctrl_c(self):
        process, web_port, banner = self.start_demo()
        fields = dict(re.findall(r"^  ([A-Za-z ]+?):\s+(\S+)", banner, re.M))
        self.assertEqual(fields.get("Open"), "http://127.0.0.1:%d/cgi-bin/statwell" % web_port, banner)

        body = "host=127.0.0.1&port=%s&user_name=%s&passwd=%s" % (
            fields["Cache Port"], fields["Manager name"], fields["Password"])
        reply = web.request(web_port, "POST", "/cgi-bin/statwell", body=body,
                            headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(reply.status, 200)
        menu = Page(reply.text)
        self.assertEqual(menu.title, "Statwell@127.0.0.1: menu")
        self.assertTrue(any(kind == "square" for kind, _, _ in menu.items))
        # Log out works in the demo's own folder.
        logout = [href for href, label in menu.links if label == "Log out"][0]
        reply = web.request(web_port, "GET", logout)
        self.assertIn("You have logged out", Page(reply.text).text)

        os.kill(process.pid, signal.SIGINT)
        rest, _ = process.communicate(timeout=20)
        self.assertEqual(process.returncode, 0, rest)
        self.assertIn("demo: stopped", rest)
        for port in (web_port, int(fields["Cache Port"])):
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=2).close()


if __name__ == "__main__":
    web.main()

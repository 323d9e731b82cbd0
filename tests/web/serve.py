"""Starts a Site (sample_proxy and lighttpd running statwell) for a test
that is not written in Python, such as the browser test.

    python3 serve.py BUILD_DIR [PROXY_PORT...]

statwell may contact the sample proxy and the proxies on the loopback
ports given. With WINDOWS_STATWELL naming a statwell.exe, lighttpd runs
that one under Wine through TARGET_RUNNER instead (sample_proxy still
comes from BUILD_DIR). It prints one JSON line (url, proxy_port, manager, password), then keeps both
servers running until its standard input ends or it gets SIGTERM. It stops
them, and exits 1 when the CGI's error output holds a sanitizer report."""

import atexit
import json
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402


def main():
    if len(sys.argv) < 2 or not all(port.isdigit() for port in sys.argv[2:]):
        sys.exit("usage: serve.py BUILD_DIR [PROXY_PORT...]")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    proxy_ports = [int(port) for port in sys.argv[2:]]
    windows_program = os.environ.get("WINDOWS_STATWELL")
    if windows_program:
        folder = tempfile.mkdtemp(prefix="statwell-wine-cgi-")
        atexit.register(shutil.rmtree, folder, True)
        program = web.wine_cgi(folder, web.RUNNER, windows_program)
        site = web.Site(sys.argv[1], statwell=program, key_file_form=web.wine_drive_path,
                        proxy_ports=proxy_ports)
    else:
        site = web.Site(sys.argv[1], proxy_ports=proxy_ports)
    try:
        print(json.dumps({"url": site.url, "proxy_port": site.proxy.port,
                          "manager": web.MANAGER, "password": web.PASSWORD}), flush=True)
        sys.stdin.read()
    finally:
        log = site.close()
    if web.SANITIZER_REPORT.search(log):
        sys.stderr.write("sanitizer report from the CGI:\n" + log)
        sys.exit(1)


if __name__ == "__main__":
    main()

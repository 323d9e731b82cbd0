"""Starts a Site (sample_proxy and lighttpd running statwell) for a test
that is not written in Python, such as the browser test.

    python3 serve.py BUILD_DIR [PROXY_PORT...]

statwell may contact the sample proxy and the proxies on the loopback
ports given. It prints one JSON line (url, proxy_port, manager, password), then keeps both
servers running until its standard input ends or it gets SIGTERM. It stops
them, and exits 1 when the CGI's error output holds a sanitizer report."""

import json
import signal
import sys

import harness


def main():
    if len(sys.argv) < 2 or not all(port.isdigit() for port in sys.argv[2:]):
        sys.exit("usage: serve.py BUILD_DIR [PROXY_PORT...]")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    site = harness.Site(sys.argv[1], proxy_ports=[int(port) for port in sys.argv[2:]])
    try:
        print(json.dumps({"url": site.url, "proxy_port": site.proxy.port,
                          "manager": harness.MANAGER, "password": harness.PASSWORD}), flush=True)
        sys.stdin.read()
    finally:
        log = site.close()
    if harness.SANITIZER_REPORT.search(log):
        sys.stderr.write("sanitizer report from the CGI:\n" + log)
        sys.exit(1)


if __name__ == "__main__":
    main()

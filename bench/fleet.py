#!/usr/bin/env python3
"""The fleet page's time beside one proxy's page: statwell run as a CGI
for view=fleet over 16 stand-in proxies that each answer the info report
after 50 ms, and for the info page of one such proxy, measured in the same
run, interleaved.

    bench/fleet.py [BUILD_DIR] [--runs N] [--proxies N] [--delay-ms MS]

Asked at once, the fleet's page should take about as long as its slowest
proxy: the goal is at most 1.5 times one proxy's page. Prints the wall
times' minimum, median and maximum in milliseconds and the ratios of the
paired runs; exit status 1 when the median ratio passes the goal.
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

GOAL = 1.5
REPORT = (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
          b"Connection information:\n\tNumber of clients accessing cache:\t12\n"
          b"\tNumber of HTTP requests received:\t18234\n\tStorage Swap size:\t1048576 KB\n")


def serve(listener, delay):
    """Answers each connection after delay seconds, each in a thread."""
    def answer(connection):
        with connection:
            head = b""
            while b"\r\n\r\n" not in head:
                part = connection.recv(4096)
                if not part:
                    return
                head += part
            time.sleep(delay)
            connection.sendall(REPORT)

    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=answer, args=(connection,), daemon=True).start()


def wall_ms(command, environment):
    started = time.monotonic()
    with open(os.devnull, "wb") as sink:
        subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, stdout=sink,
                       stderr=subprocess.DEVNULL, check=True)
    return (time.monotonic() - started) * 1000


def summary(values):
    return "%.1f / %.1f / %.1f" % (min(values), statistics.median(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--proxies", type=int, default=16)
    parser.add_argument("--delay-ms", type=int, default=50)
    options = parser.parse_args()
    statwell = os.path.join(options.build_dir, "bin", "statwell")
    listeners = []
    for _ in range(options.proxies):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        listeners.append(listener)
        threading.Thread(target=serve, args=(listener, options.delay_ms / 1000), daemon=True).start()
    ports = [listener.getsockname()[1] for listener in listeners]
    environment = {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET", "PATH": os.environ.get("PATH", ""),
                   "STATWELL_PROXIES": " ".join("127.0.0.1:%d" % port for port in ports)}
    fleet = dict(environment, QUERY_STRING="view=fleet")
    one = dict(environment, QUERY_STRING="host=127.0.0.1&port=%d&operation=info" % ports[0])
    fleet_times, one_times, ratios = [], [], []
    for _ in range(options.runs):
        one_ms = wall_ms([statwell], one)
        fleet_ms = wall_ms([statwell], fleet)
        one_times.append(one_ms)
        fleet_times.append(fleet_ms)
        ratios.append(fleet_ms / one_ms)
    for listener in listeners:
        listener.close()
    print("one proxy's page, ms (min / median / max):   %s" % summary(one_times))
    print("fleet of %d, ms (min / median / max):        %s" % (options.proxies, summary(fleet_times)))
    print("ratio fleet / one (min / median / max):      %.2f / %.2f / %.2f (goal at most %.1f)"
          % (min(ratios), statistics.median(ratios), max(ratios), GOAL))
    return 0 if statistics.median(ratios) <= GOAL else 1


if __name__ == "__main__":
    sys.exit(main())

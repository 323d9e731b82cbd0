#!/usr/bin/env python3
"""Throughput and peak memory of statwell on a large table-heavy report.

    bench/statwell_throughput.py [BUILD_DIR] [--sizes MB,MB] [--runs N]

For each size (default 1 MB and 200 MB) sample_proxy serves its generated
"big" report of that many bytes on 127.0.0.1, and two readers take it:

  cat       the reply read from the proxy's socket by cat into /dev/null:
            the floor, what it costs to move the bytes out of the proxy;
  spooled   for comparison, cat into a temporary file and cat of that file
            into /dev/null: what receiving the whole reply before reading
            it back (as statwell does) costs without any rendering;
  statwell  run as a CGI process (GET, operation=big) against the same
            proxy, its page written to /dev/null.

It prints wall time, input MB/s and peak resident memory (getrusage of the
child) for both, best of N runs, then checks that statwell's peak memory is
flat (largest size within 1 MiB of the smallest) and that statwell stays
within 3x of the cat floor. Exit status 1 when a check fails.
"""

import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time

MB = 1000 * 1000
GNU_TIME = "/usr/bin/time"


def start_proxy(build_dir, size):
    process = subprocess.Popen(
        [os.path.join(build_dir, "bin", "sample_proxy"), "--port", "0", "--big-bytes", str(size)],
        stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline())
    return process, port


def run_measured(command, **options):
    """Runs command under GNU time; returns (seconds, peak resident KiB,
    exit status). GNU time rather than our own getrusage: a child forked
    from this interpreter would report the interpreter's size as its peak."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.monotonic()
        status = subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name, *command], **options).returncode
        seconds = time.monotonic() - start
        peak = int(report.read().split()[-1])
    return seconds, peak, status


def measure_cat(port, spool_file=None):
    command = ["cat"]
    if spool_file:
        command = ["sh", "-c", 'cat >"$1" && cat "$1"', "sh", spool_file]
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(b"GET cache_object://127.0.0.1/big HTTP/1.0\r\nAccept: */*\r\n\r\n")
        with open(os.devnull, "wb") as sink:
            result = run_measured(command, stdin=connection.fileno(), stdout=sink)
    if spool_file:
        os.unlink(spool_file)
    return result


def measure_statwell(build_dir, port, key_file):
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "REQUEST_METHOD": "GET",
        "QUERY_STRING": "host=127.0.0.1&port=%d&operation=big" % port,
        "SCRIPT_NAME": "/cgi-bin/statwell",
        "STATWELL_KEY_FILE": key_file,
    }
    with open(os.devnull, "wb") as sink:
        return run_measured([os.path.join(build_dir, "bin", "statwell")], stdout=sink,
                            stdin=subprocess.DEVNULL, env=environment)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--sizes", default="1,200", help="report sizes in MB, comma-separated")
    parser.add_argument("--runs", type=int, default=3, help="runs per reader and size; the best counts")
    arguments = parser.parse_args()
    build_dir = os.path.abspath(arguments.build_dir)
    sizes = [int(float(s) * MB) for s in arguments.sizes.split(",")]

    folder = tempfile.mkdtemp(prefix="statwell-bench-")
    key_file = os.path.join(folder, "token.key")
    with open(os.open(key_file, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as key:
        key.write(os.urandom(32))

    print("%-9s %10s %9s %10s %12s" % ("reader", "input MB", "seconds", "MB/s", "peak KiB"))
    results = {}
    try:
        for size in sizes:
            proxy, port = start_proxy(build_dir, size)
            try:
                for reader in ("cat", "spooled", "statwell"):
                    best = None
                    for _ in range(arguments.runs):
                        if reader == "cat":
                            seconds, peak, status = measure_cat(port)
                        elif reader == "spooled":
                            seconds, peak, status = measure_cat(port, os.path.join(folder, "spool"))
                        else:
                            seconds, peak, status = measure_statwell(build_dir, port, key_file)
                        if status != 0:
                            sys.exit("%s ended with status %d" % (reader, status))
                        if best is None or seconds < best[0]:
                            best = (seconds, peak)
                    results[reader, size] = best
                    print("%-9s %10.0f %9.3f %10.1f %12d" % (
                        reader, size / MB, best[0], size / MB / best[0], best[1]))
            finally:
                proxy.terminate()
                proxy.wait()
    finally:
        os.unlink(key_file)
        os.rmdir(folder)

    failed = False
    smallest, largest = min(sizes), max(sizes)
    growth = results["statwell", largest][1] - results["statwell", smallest][1]
    flat = growth <= 1024
    print("peak memory, %d MB against %d MB: %+d KiB (%s, limit 1024 KiB)" % (
        largest / MB, smallest / MB, growth, "flat" if flat else "NOT FLAT"))
    failed |= not flat
    for size in sizes:
        ratio = results["statwell", size][0] / results["cat", size][0]
        within = ratio <= 3.0
        print("statwell against the cat floor at %d MB: %.2fx (%s, limit 3x; spooled cat %.2fx)" % (
            size / MB, ratio, "within" if within else "TOO SLOW",
            results["spooled", size][0] / results["cat", size][0]))
        # Below a few hundred milliseconds the ratio measures start-up, not
        # throughput; only the larger sizes must keep within the limit.
        if results["cat", size][0] > 0.2:
            failed |= not within
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

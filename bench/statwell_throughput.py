#!/usr/bin/env python3
"""Throughput and peak memory of statwell on a large table-heavy report.

    bench/statwell_throughput.py [BUILD_DIR] [--sizes MB,MB] [--rounds N]

For each size (default 1 MB and 200 MB) sample_proxy serves its generated
"big" report of that many bytes on 127.0.0.1. statwell's page for it is
saved once, then each round times, one after the other:

  b         the reply received from the proxy's socket into a temporary
            file and read back (cat >f; cat f): the shape statwell keeps,
            since the whole reply is received before any of it is
            converted;
  c1        statwell's own page written once more (cat page >/dev/null);
  c3        statwell's page moved through a pipe enlarged to 1 MiB
            (cat page | cat >/dev/null), as a web server reads a CGI;
  null      statwell run as a CGI process (GET, operation=big), its page
            written to /dev/null;
  pipe      the same, its page read through a pipe of the default size
            by cat >/dev/null.

Each round gives the ratios null / (b + c1) and pipe / (b + c3); the
figures printed are medians of the rounds with their range. The same is
done for the report's exports (--formats, default html,csv,json: the
page, format=csv and format=json; prometheus for the metrics), against the floor the page is measured
against: b and the page's own bytes written once more (an export writes
fewer bytes than the page, so its floor would hide the work of reading
the report). The checks: statwell's peak resident memory (GNU time) is
flat in every format, the largest size within 1 MiB of the smallest, and
at the largest size null / (b + c1) is at most 1.3 for the page and an
export (1.5 for the metrics), and pipe / (b + c3) at most 1.2 (1.3 for the
metrics), when that size is at least 100 MB: below, the ratios measure
start-up more than throughput.
With both html and prometheus, the metrics' time is set beside the page's:
at most 1.3 times. Exit status 1 when a check fails.
"""

import argparse
import fcntl
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1000 * 1000
GNU_TIME = "/usr/bin/time"
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)
# The metrics of a report may cost at most this much its HTML page.
METRICS_LIMIT = 1.3
LIMITS = {"html": {"null": 1.3, "pipe": 1.2}, "csv": {"null": 1.3, "pipe": 1.2}, "json": {"null": 1.3, "pipe": 1.2},
          "prometheus": {"null": 1.5, "pipe": 1.3}}


def start_proxy(build_dir, size):
    process = subprocess.Popen(
        [os.path.join(build_dir, "bin", "sample_proxy"), "--port", "0", "--big-bytes", str(size)],
        stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline())
    return process, port


def timed(start_all):
    """Starts the processes that start_all returns, waits for all of them;
    returns (seconds, their exit statuses)."""
    start = time.monotonic()
    processes = start_all()
    statuses = [p.wait() for p in processes]
    return time.monotonic() - start, statuses


def check_statuses(name, statuses):
    if any(statuses):
        sys.exit("%s ended with status %s" % (name, statuses))


def measure_spool_floor(port, spool_file):
    """(b): cat from the proxy's socket into a file, then cat of the file."""
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(b"GET cache_object://127.0.0.1/big HTTP/1.0\r\nAccept: */*\r\n\r\n")
        with open(os.devnull, "wb") as sink:
            seconds, statuses = timed(lambda: [subprocess.Popen(
                ["sh", "-c", 'cat >"$1" && cat "$1"', "sh", spool_file], stdin=connection.fileno(), stdout=sink)])
    os.unlink(spool_file)
    check_statuses("cat >f; cat f", statuses)
    return seconds


def measure_page_copy(page_file):
    """(c1): the page's bytes written once more, to /dev/null."""
    with open(os.devnull, "wb") as sink:
        seconds, statuses = timed(lambda: [subprocess.Popen(["cat", page_file], stdout=sink)])
    check_statuses("cat page", statuses)
    return seconds


def through_pipe(writer_command, pipe_size=None, **writer_options):
    """Runs writer_command with its standard output on a pipe that cat reads
    into /dev/null, the pipe enlarged to pipe_size first when given; returns
    (seconds, statuses) for the pair."""
    def start_all():
        read_end, write_end = os.pipe()
        if pipe_size:
            fcntl.fcntl(write_end, F_SETPIPE_SZ, pipe_size)
        with open(os.devnull, "wb") as sink:
            reader = subprocess.Popen(["cat"], stdin=read_end, stdout=sink)
        writer = subprocess.Popen(writer_command, stdout=write_end, **writer_options)
        os.close(read_end)
        os.close(write_end)
        return [writer, reader]
    return timed(start_all)


def measure_page_pipe(page_file):
    """(c3): the page's bytes through a pipe enlarged to 1 MiB."""
    seconds, statuses = through_pipe(["cat", page_file], pipe_size=1 << 20)
    check_statuses("cat page | cat", statuses)
    return seconds


def statwell_command(build_dir, port, key_file, output_format="html"):
    environment = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "GATEWAY_INTERFACE": "CGI/1.1",
        "REQUEST_METHOD": "GET",
        "QUERY_STRING": "host=127.0.0.1&port=%d&operation=big%s" % (
            port, "" if output_format == "html" else "&format=" + output_format),
        "SCRIPT_NAME": "/cgi-bin/statwell",
        "STATWELL_KEY_FILE": key_file,
        "STATWELL_PROXIES": "127.0.0.1:%d" % port,
    }
    return [os.path.join(build_dir, "bin", "statwell")], environment


def measure_statwell_null(command, environment, report):
    """statwell's page to /dev/null, under GNU time for its peak memory
    (our own getrusage would report this interpreter's size); returns
    (seconds, peak KiB)."""
    with open(os.devnull, "wb") as sink:
        seconds, statuses = timed(lambda: [subprocess.Popen(
            [GNU_TIME, "-f", "%M", "-o", report, *command], stdout=sink, stdin=subprocess.DEVNULL,
            env=environment)])
    check_statuses("statwell", statuses)
    with open(report) as text:
        return seconds, int(text.read().split()[-1])


def measure_statwell_pipe(command, environment):
    seconds, statuses = through_pipe(command, stdin=subprocess.DEVNULL, env=environment)
    check_statuses("statwell | cat", statuses)
    return seconds


def save_page(command, environment, page_file):
    with open(page_file, "wb") as page:
        status = subprocess.run(command, stdout=page, stdin=subprocess.DEVNULL, env=environment).returncode
    check_statuses("statwell", [status])


def median_range(values, form="%.3f"):
    return (form + " (" + form + "-" + form + ")") % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--sizes", default="1,200", help="report sizes in MB, comma-separated")
    parser.add_argument("--rounds", type=int, default=5, help="rounds per size; the medians count")
    parser.add_argument("--formats", default="html,csv,json", help="outputs to measure, comma-separated")
    arguments = parser.parse_args()
    formats = arguments.formats.split(",")
    build_dir = os.path.abspath(arguments.build_dir)
    sizes = sorted(int(float(s) * MB) for s in arguments.sizes.split(","))
    rounds = max(1, arguments.rounds)

    folder = tempfile.mkdtemp(prefix="statwell-bench-")
    key_file = os.path.join(folder, "token.key")
    page_file = os.path.join(folder, "page.html")
    report = os.path.join(folder, "time.txt")
    with open(os.open(key_file, os.O_WRONLY | os.O_CREAT, 0o600), "wb") as key:
        key.write(os.urandom(32))

    results = {}
    try:
        for size in sizes:
            proxy, port = start_proxy(build_dir, size)
            try:
                # The floor's bytes are the HTML page's, for every format.
                save_page(*statwell_command(build_dir, port, key_file), page_file)
                page_bytes = os.path.getsize(page_file)
                for output_format in formats:
                    command, environment = statwell_command(build_dir, port, key_file, output_format)
                    times = {name: [] for name in ("b", "c1", "c3", "null", "pipe")}
                    peaks = []
                    for _ in range(rounds):
                        times["b"].append(measure_spool_floor(port, os.path.join(folder, "spool")))
                        times["c1"].append(measure_page_copy(page_file))
                        times["c3"].append(measure_page_pipe(page_file))
                        seconds, peak = measure_statwell_null(command, environment, report)
                        times["null"].append(seconds)
                        peaks.append(peak)
                        times["pipe"].append(measure_statwell_pipe(command, environment))
                    ratios = {
                        "null": [n / (b + c) for n, b, c in zip(times["null"], times["b"], times["c1"])],
                        "pipe": [p / (b + c) for p, b, c in zip(times["pipe"], times["b"], times["c3"])],
                    }
                    results[size, output_format] = (times, ratios, max(peaks))
                    print("%d MB report as %s (the page %d MB), %d rounds; seconds as median (range):" % (
                        size / MB, output_format, page_bytes / MB, rounds))
                    for name in ("b", "c1", "c3", "null", "pipe"):
                        print("  %-5s %s" % (name, median_range(times[name])))
                    print("  statwell to /dev/null / (b + c1): %s" % median_range(ratios["null"], "%.2f"))
                    print("  statwell through a pipe / (b + c3): %s" % median_range(ratios["pipe"], "%.2f"))
                    print("  statwell peak resident memory: %d KiB" % max(peaks))
                os.unlink(page_file)
            finally:
                proxy.terminate()
                proxy.wait()
    finally:
        for path in (key_file, page_file, report):
            if os.path.exists(path):
                os.unlink(path)
        os.rmdir(folder)

    failed = False
    smallest, largest = sizes[0], sizes[-1]
    for output_format in formats:
        growth = results[largest, output_format][2] - results[smallest, output_format][2]
        flat = growth <= 1024
        print("%s: peak memory, %d MB against %d MB: %+d KiB (%s, limit 1024 KiB)" % (
            output_format, largest / MB, smallest / MB, growth, "flat" if flat else "NOT FLAT"))
        failed |= not flat
        _, ratios, _ = results[largest, output_format]
        for name, label in (("null", "to /dev/null / (b + c1)"), ("pipe", "through a pipe / (b + c3)")):
            ratio = statistics.median(ratios[name])
            limit = LIMITS[output_format][name]
            if largest < 100 * MB:
                verdict = "not checked below 100 MB"
            else:
                verdict = "within" if ratio <= limit else "TOO SLOW"
                failed |= ratio > limit
            print("%s: statwell at %d MB %s: %.2fx (%s, limit %.1fx)" % (output_format, largest / MB, label, ratio,
                                                                      verdict, limit))
    if "prometheus" in formats and "html" in formats:
        # The metrics of a report beside its HTML page, whole processes to
        # /dev/null measured in the same rounds.
        metrics = results[largest, "prometheus"][0]["null"]
        page = results[largest, "html"][0]["null"]
        ratio = statistics.median(metrics) / statistics.median(page)
        within = ratio <= METRICS_LIMIT
        print("prometheus: metrics / the HTML page at %d MB: %.2fx (min %.2f, max %.2f; %s, limit %.1fx)" % (
            largest / MB, ratio, min(metrics) / max(page), max(metrics) / min(page),
            "within" if within else "TOO SLOW", METRICS_LIMIT))
        failed |= not within and largest >= 100 * MB
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

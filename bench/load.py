#!/usr/bin/env python3
"""statwell under load: lighttpd running it as CGI against sample_proxy,
wrk with 50 connections at the menu with a token, beside a trivial C CGI
program through the same lighttpd, then at the menu without a token and at
a 1 MB report.

    bench/load.py [BUILD_DIR] [--seconds N] [--rounds N] [--connections N]

The trivial program (a 900-byte page, compiled here) and the menu with a
token (made by one login, checked against a file of 200 ended sessions,
as Log out leaves it) take turns for --rounds rounds of N seconds each;
the ratio of their requests per second in each round is printed as
min / median / max, beside the goal (at least 0.9). For each page it prints
requests per second and latency percentiles. It fails (exit status 1) on
any answer that is not 2xx, on wrk's socket errors, on a statwell process
still running after the run, on a file left in the CGI's temporary folder
(where a spool would be), and on a sanitizer report; a missed goal is
printed, not failed, since a shared machine's load moves it.
Everything listens on 127.0.0.1; every process is ours and stopped by its id.
"""

import argparse
import json
import os
import re
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of ours lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support import web  # noqa: E402

REPORT_BYTES = 1000 * 1000
RATIO_GOAL = 0.9
TRIVIAL_PATH = "/cgi-bin/trivial"

# Counts the answers that are not 2xx in every wrk thread and prints one
# line of figures at the end.
WRK_SCRIPT = """
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) bad = 0 end
function response(status, headers, body)
  if status < 200 or status > 299 then bad = bad + 1 end
end
function done(summary, latency, requests)
  local not_2xx = 0
  for _, thread in ipairs(threads) do not_2xx = not_2xx + thread:get("bad") end
  local e = summary.errors
  io.write(string.format(
    'LOAD {"requests": %d, "microseconds": %d, "bytes": %d, "not_2xx": %d, ' ..
    '"errors": %d, "p50": %d, "p90": %d, "p99": %d, "max": %d}\\n',
    summary.requests, summary.duration, summary.bytes, not_2xx,
    e.connect + e.read + e.write + e.status + e.timeout,
    latency:percentile(50), latency:percentile(90), latency:percentile(99), latency.max))
end
"""


def our_statwell_processes(statwell):
    """Process ids whose program is this build's statwell."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.path.realpath(os.readlink("/proc/%s/exe" % entry)) == statwell:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def wait_for_no_statwell(statwell, seconds):
    """The statwell processes still running after waiting up to seconds."""
    deadline = time.monotonic() + seconds
    while True:
        left = our_statwell_processes(statwell)
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.1)


def run_wrk(url, seconds, connections, script):
    threads = min(4, connections)
    command = ["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds,
               "--timeout", "20s", "-s", script, url]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=seconds + 60)
    for line in result.stdout.splitlines():
        if line.startswith("LOAD "):
            return json.loads(line[5:])
    raise RuntimeError("wrk gave no figures:\n" + result.stdout)


def trivial_program(folder):
    """The trivial CGI of bench/statwell_fixed_cost.py, compiled into folder."""
    import statwell_fixed_cost
    path = os.path.join(folder, "trivial")
    with open(path + ".c", "w") as source:
        source.write(statwell_fixed_cost.trivial_source())
    subprocess.run(["cc", "-O2", "-o", path, path + ".c"], check=True)
    return path


def print_figures(name, figures):
    seconds = figures["microseconds"] / 1e6
    print("%-16s %10.1f %10.1f %10.1f %10.1f %10.1f %8d" % (
        name, figures["requests"] / seconds, figures["bytes"] / seconds / 1e6,
        figures["p50"] / 1000, figures["p90"] / 1000, figures["p99"] / 1000,
        figures["not_2xx"]), flush=True)
    return figures["requests"] / seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--connections", type=int, default=50)
    args = parser.parse_args()
    if shutil.which("wrk") is None:
        print("load: wrk is missing (Debian's package wrk)", file=sys.stderr)
        return 1
    build_dir = os.path.abspath(args.build_dir)
    statwell = os.path.realpath(os.path.join(build_dir, "bin", "statwell"))

    folder = tempfile.mkdtemp(prefix="statwell-load-")
    failures = []
    try:
        spool_folder = os.path.join(folder, "tmp")
        os.mkdir(spool_folder)
        script = os.path.join(folder, "count.lua")
        with open(script, "w") as out:
            out.write(WRK_SCRIPT)
        trivial = trivial_program(folder)
        ended = os.path.join(folder, "ended")
        with open(ended, "w") as out:
            for _ in range(200):
                out.write("%s %d\n" % (os.urandom(16).hex(), int(time.time())))
        site = web.Site(build_dir, cgi_environment={"TMPDIR": spool_folder, "STATWELL_SESSION_FILE": ended},
                        proxy_options=("--big-bytes", str(REPORT_BYTES)), other_cgi=[(TRIVIAL_PATH, trivial)])
        try:
            login = site.login()
            token = re.search(r"auth=([A-Za-z0-9_-]+)", login.text)
            if token is None:
                raise RuntimeError("the login gave no token:\n" + login.text[:2000])
            proxy = "host=127.0.0.1&port=%d" % site.proxy.port
            base = "http://127.0.0.1:%d" % site.server.port
            paired = [("trivial CGI", base + TRIVIAL_PATH),
                      ("menu, token", "%s?%s&auth=%s" % (site.url, proxy, token.group(1)))]
            once = [("menu, no token", "%s?%s&operation=menu" % (site.url, proxy)),
                    ("1 MB report", "%s?%s&operation=big" % (site.url, proxy))]
            print("%-16s %10s %10s %10s %10s %10s %8s" %
                  ("page", "requests/s", "MB/s", "p50 ms", "p90 ms", "p99 ms", "not 2xx"))
            rates = {name: [] for name, _ in paired}
            runs = [paired] * args.rounds + [once]
            for pages in runs:
                for name, url in pages:
                    figures = run_wrk(url, args.seconds, args.connections, script)
                    rate = print_figures(name, figures)
                    if name in rates:
                        rates[name].append(rate)
                    if figures["requests"] == 0:
                        failures.append("%s: no request was answered" % name)
                    if figures["not_2xx"]:
                        failures.append("%s: %d answers were not 2xx" % (name, figures["not_2xx"]))
                    if figures["errors"]:
                        failures.append("%s: %d socket errors or time-outs" % (name, figures["errors"]))
                    # Requests that wrk cut off at its end may still be
                    # running for a moment; none may stay.
                    left = wait_for_no_statwell(statwell, 10)
                    if left:
                        failures.append("%s: statwell processes left running: %s" % (name, left))
            ratios = [m / t for m, t in zip(rates["menu, token"], rates["trivial CGI"]) if t > 0]
            if ratios:
                median = statistics.median(ratios)
                print("menu with a token / trivial CGI, requests per second, %d rounds of %d s with %d connections: "
                      "%.2f / %.2f / %.2f (min / median / max; goal at least %.1f: %s)" % (
                          len(ratios), args.seconds, args.connections, min(ratios), median, max(ratios),
                          RATIO_GOAL, "met" if median >= RATIO_GOAL else "missed"))
        finally:
            log = site.close()
        left = our_statwell_processes(statwell)
        if left:
            failures.append("statwell processes left after the web server stopped: %s" % left)
        spools = os.listdir(spool_folder)
        if spools:
            failures.append("files left in the CGI's temporary folder: %s" % spools[:10])
        try:
            web.check_clean(log)
        except AssertionError as report:
            failures.append(str(report)[:4000])
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("load: FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""statwell under load: lighttpd running it as CGI against sample_proxy,
wrk with 50 connections at the menu and at a 1 MB report.

    bench/load.py [BUILD_DIR] [--seconds N] [--connections N]

For each page it prints requests per second and latency percentiles. It
fails (exit status 1) on any answer that is not 2xx, on wrk's socket errors,
on a statwell process still running after the run, on a file left in the
CGI's temporary folder (where a spool would be), and on a sanitizer report.
Everything listens on 127.0.0.1; every process is ours and stopped by its id.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of ours lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import harness  # noqa: E402

REPORT_BYTES = 1000 * 1000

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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=30)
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
        site = harness.Site(build_dir, cgi_environment={"TMPDIR": spool_folder},
                            proxy_options=("--big-bytes", str(REPORT_BYTES)))
        try:
            pages = [("menu", "operation=menu"), ("1 MB report", "operation=big")]
            print("%-12s %10s %10s %10s %10s %10s %8s" %
                  ("page", "requests/s", "MB/s", "p50 ms", "p90 ms", "p99 ms", "not 2xx"))
            for name, query in pages:
                url = "%s?host=127.0.0.1&port=%d&%s" % (site.url, site.proxy.port, query)
                figures = run_wrk(url, args.seconds, args.connections, script)
                seconds = figures["microseconds"] / 1e6
                print("%-12s %10.1f %10.1f %10.1f %10.1f %10.1f %8d" % (
                    name, figures["requests"] / seconds, figures["bytes"] / seconds / 1e6,
                    figures["p50"] / 1000, figures["p90"] / 1000, figures["p99"] / 1000,
                    figures["not_2xx"]), flush=True)
                if figures["requests"] == 0:
                    failures.append("%s: no request was answered" % name)
                if figures["not_2xx"]:
                    failures.append("%s: %d answers were not 2xx" % (name, figures["not_2xx"]))
                if figures["errors"]:
                    failures.append("%s: %d socket errors or time-outs" % (name, figures["errors"]))
                # Requests that wrk cut off at its end may still be running
                # for a moment; none may stay.
                left = wait_for_no_statwell(statwell, 10)
                if left:
                    failures.append("%s: statwell processes left running: %s" % (name, left))
        finally:
            log = site.close()
        left = our_statwell_processes(statwell)
        if left:
            failures.append("statwell processes left after the web server stopped: %s" % left)
        spools = os.listdir(spool_folder)
        if spools:
            failures.append("files left in the CGI's temporary folder: %s" % spools[:10])
        try:
            harness.check_clean(log)
        except AssertionError as report:
            failures.append(str(report)[:4000])
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("load: FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

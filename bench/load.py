#!/usr/bin/env python3
"""statwell under load: lighttpd running it as CGI against sample_proxy,
wrk with 50 connections at the menu with a token, beside a trivial C CGI
program through the same lighttpd, then at the menu without a token and at
a 1 MB report.

    bench/load.py [BUILD_DIR] [--seconds N] [--rounds N] [--connections N]

The trivial program (a 900-byte page, compiled here), the menu with a
token (made by one login, checked against a file of 200 ended sessions,
as Log out leaves it) and the menu's bytes replayed (statwell's whole
output for that page, captured once and written by a C program compiled
here in one write) take turns for --rounds rounds of N seconds each; the
ratio of the menu's requests per second to the trivial program's in each
round is printed as min / median / max, beside the goal (at least 0.9),
and so are the replay's to the trivial program's (what the page's size
costs the web server) and the menu's to the replay's (what statwell's
process costs beyond its bytes).

Each run of wrk gets a web server just started: lighttpd's heap grows
with every CGI request it serves (about 50 bytes each, whatever the
program), and each fork of a larger process costs more, so on one server
the page measured later would lose by the order alone. For each page it
prints requests per second, latency percentiles, the web server's CPU
(its share of one core and its time per request: lighttpd has one process,
and under this load it is the bound) and the machine's busy share of all
its cores; the load average comes before and after. It fails (exit status 1) on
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
REPLAY_PATH = "/cgi-bin/replay"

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


def run_wrk(url, seconds, connections, script, marker="LOAD", answer_timeout=20, arguments=()):
    """Runs wrk with its Lua script (which takes arguments after "--") for
    seconds; gives the figures the script printed as JSON after marker."""
    threads = min(4, connections)
    command = ["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds,
               "--timeout", "%ds" % answer_timeout, "-s", script, url]
    if arguments:
        command += ["--", *arguments]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=seconds + 3 * answer_timeout)
    for line in result.stdout.splitlines():
        if line.startswith(marker + " "):
            return json.loads(line[len(marker) + 1:])
    raise RuntimeError("wrk gave no figures:\n" + result.stdout)


def leftovers(statwell, spool_folder, log):
    """What a run left behind once the web server stopped: statwell
    processes, files in the CGI's temporary folder, sanitizer reports in
    the server's log; one failure text each."""
    failures = []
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
    return failures


def trivial_program(folder):
    """The trivial CGI of bench/statwell_fixed_cost.py, compiled into folder."""
    import statwell_fixed_cost
    path = os.path.join(folder, "trivial")
    with open(path + ".c", "w") as source:
        source.write(statwell_fixed_cost.trivial_source())
    subprocess.run(["cc", "-O2", "-o", path, path + ".c"], check=True)
    return path


def replay_program(folder, output):
    """A C program that writes output, the bytes of one whole CGI run, in
    one write, compiled into folder."""
    path = os.path.join(folder, "replay")
    body = ",".join(str(byte) for byte in output)
    with open(path + ".c", "w") as source:
        source.write("#include <unistd.h>\n"
                     "static const char page[] = {%s};\n"
                     "int main(void)\n{\n"
                     "    const char *p = page;\n"
                     "    size_t left = sizeof page;\n"
                     "    while (left > 0) {\n"
                     "        ssize_t n = write(1, p, left);\n"
                     "        if (n <= 0)\n"
                     "            return 1;\n"
                     "        p += n;\n"
                     "        left -= (size_t)n;\n"
                     "    }\n"
                     "    return 0;\n}\n" % body)
    subprocess.run(["cc", "-O2", "-o", path, path + ".c"], check=True)
    return path


def cpu_ticks(pid):
    """The CPU time (user and system) of process pid, in clock ticks."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def machine_ticks():
    """The machine's busy and total clock ticks, over all its cores."""
    with open("/proc/stat") as stat:
        fields = [int(value) for value in stat.readline().split()[1:]]
    return sum(fields) - fields[3] - fields[4], sum(fields)


def load_average():
    with open("/proc/loadavg") as average:
        return " ".join(average.read().split()[:3])


def print_figures(name, figures, server_ticks, busy, elapsed):
    seconds = figures["microseconds"] / 1e6
    tick = os.sysconf("SC_CLK_TCK")
    print("%-16s %10.1f %10.1f %10.1f %10.1f %10.1f %8d %10.1f %10.1f %10.1f" % (
        name, figures["requests"] / seconds, figures["bytes"] / seconds / 1e6,
        figures["p50"] / 1000, figures["p90"] / 1000, figures["p99"] / 1000,
        figures["not_2xx"], 100.0 * server_ticks / tick / elapsed,
        1e6 * server_ticks / tick / max(figures["requests"], 1), 100.0 * busy), flush=True)
    return figures["requests"] / seconds


def capture_output(statwell, environment):
    """statwell's whole output for one CGI run in environment."""
    return subprocess.run([statwell], env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30, check=True).stdout


def spread(values):
    return "%.2f / %.2f / %.2f" % (min(values), statistics.median(values), max(values))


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
        environment = {"TMPDIR": spool_folder, "STATWELL_SESSION_FILE": ended}
        replay = os.path.join(folder, "replay")
        site = web.Site(build_dir, cgi_environment=environment, proxy_options=("--big-bytes", str(REPORT_BYTES)),
                        other_cgi=[(TRIVIAL_PATH, trivial), (REPLAY_PATH, replay)])
        try:
            login = site.login()
            token = re.search(r"auth=([A-Za-z0-9_-]+)", login.text)
            if token is None:
                raise RuntimeError("the login gave no token:\n" + login.text[:2000])
            proxy = "host=127.0.0.1&port=%d" % site.proxy.port
            menu_query = "%s&auth=%s" % (proxy, token.group(1))
            # The menu's bytes as statwell writes them under the web server,
            # which the replay program writes again; its links carry a fresh
            # token of the same length each run, and its date the same width.
            output = capture_output(statwell, dict(
                environment, GATEWAY_INTERFACE="CGI/1.1", REQUEST_METHOD="GET", QUERY_STRING=menu_query,
                SCRIPT_NAME=site.cgi_path, REMOTE_ADDR="127.0.0.1", STATWELL_KEY_FILE=site.key_file,
                STATWELL_PROXIES=web.proxies_setting(site.proxy.port)))
            replay_program(folder, output)
            served = site.get(site.cgi_path + "?" + menu_query)
            head = output.find(b"\r\n\r\n")
            if served.status != 200 or b"operation=" not in served.body or head < 0 or \
                    len(output) - head - 4 != len(served.body):
                raise RuntimeError("the replayed menu is not the page the web server serves (%d bytes, status %d)"
                                   % (len(output), served.status))
            pages = {"trivial CGI": lambda: "http://127.0.0.1:%d%s" % (site.server.port, TRIVIAL_PATH),
                     "menu, token": lambda: "%s?%s" % (site.url, menu_query),
                     "menu replayed": lambda: "http://127.0.0.1:%d%s" % (site.server.port, REPLAY_PATH),
                     "menu, no token": lambda: "%s?%s&operation=menu" % (site.url, proxy),
                     "1 MB report": lambda: "%s?%s&operation=big" % (site.url, proxy)}
            paired = ["trivial CGI", "menu, token", "menu replayed"]
            print("load average before: %s" % load_average())
            print("%-16s %10s %10s %10s %10s %10s %8s %10s %10s %10s" %
                  ("page", "requests/s", "MB/s", "p50 ms", "p90 ms", "p99 ms", "not 2xx", "server %", "server us",
                   "machine %"))
            rates = {name: [] for name in paired}
            runs = [paired] * args.rounds + [["menu, no token", "1 MB report"]]
            for names in runs:
                for name in names:
                    site.restart_server()
                    server = site.server.process.pid
                    ticks_before, (busy_before, total_before) = cpu_ticks(server), machine_ticks()
                    started = time.monotonic()
                    figures = run_wrk(pages[name](), args.seconds, args.connections, script)
                    elapsed = time.monotonic() - started
                    busy_after, total_after = machine_ticks()
                    rate = print_figures(name, figures, cpu_ticks(server) - ticks_before,
                                         (busy_after - busy_before) / max(total_after - total_before, 1), elapsed)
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
            print("load average after: %s" % load_average())
            trivial_rates, menu_rates, replay_rates = (rates[name] for name in paired)
            ratios = [m / t for m, t in zip(menu_rates, trivial_rates) if t > 0]
            if ratios:
                median = statistics.median(ratios)
                print("menu with a token / trivial CGI, requests per second, %d rounds of %d s with %d connections: "
                      "%s (min / median / max; goal at least %.1f: %s)" % (
                          len(ratios), args.seconds, args.connections, spread(ratios), RATIO_GOAL,
                          "met" if median >= RATIO_GOAL else "missed"))
                print("menu replayed / trivial CGI: %s; menu with a token / menu replayed: %s" % (
                    spread([r / t for r, t in zip(replay_rates, trivial_rates) if t > 0]),
                    spread([m / r for m, r in zip(menu_rates, replay_rates) if r > 0])))
        finally:
            log = site.close()
        failures += leftovers(statwell, spool_folder, log)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("load: FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The fixed cost of a page: the CPU time of one statwell run for the login
form and for the menu page, beside a trivial C CGI program that prints a
fixed page, measured in the same run.

    bench/statwell_fixed_cost.py [BUILD_DIR] [--runs N] [--bind-now]

The trivial program is compiled here with the system's C compiler. The
three commands run interleaved, N rounds (default 30), each as a CGI
process with the same environment; a run's cost is its user and system
time as the kernel accounts it (wait4). The menu page is asked of
sample_proxy on 127.0.0.1, whose own time is not counted. --bind-now sets
LD_BIND_NOW=1 for every run, as a build linked with -z now resolves every
symbol at start. Prints the medians in microseconds and the ratios of the
medians; exit status 1 when a ratio passes 2.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

LIMIT = 2.0
TRIVIAL = r"""
#include <stdio.h>
int main(void)
{
    fputs("Content-type: text/html\r\n\r\n<HTML><HEAD><TITLE>Fixed</TITLE></HEAD>\n"
          "<BODY><H1>Fixed</H1>\n<P>A fixed page.</P>\n</BODY></HTML>\n", stdout);
    return 0;
}
"""


def cpu_microseconds(command, environment):
    """Runs the command with its output to /dev/null; gives its CPU time."""
    with open(os.devnull, "wb") as sink:
        process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=sink,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
    return (usage.ru_utime + usage.ru_stime) * 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--bind-now", action="store_true")
    options = parser.parse_args()
    statwell = os.path.join(options.build_dir, "bin", "statwell")
    with tempfile.TemporaryDirectory() as folder:
        trivial = os.path.join(folder, "trivial")
        with open(trivial + ".c", "w") as source:
            source.write(TRIVIAL)
        subprocess.run(["cc", "-O2", "-o", trivial, trivial + ".c"], check=True)
        key = os.path.join(folder, "token.key")
        with open(os.open(key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as out:
            out.write(os.urandom(32))
        proxy = subprocess.Popen([os.path.join(options.build_dir, "bin", "sample_proxy"), "--port", "0",
                                  "--manager", "m", "--password", "p"], stdout=subprocess.PIPE, text=True)
        try:
            port = int(proxy.stdout.readline())
            base = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET",
                    "SCRIPT_NAME": "/statwell", "REMOTE_ADDR": "127.0.0.1", "STATWELL_KEY_FILE": key,
                    "STATWELL_PROXIES": "127.0.0.1:%d" % port}
            if options.bind_now:
                base["LD_BIND_NOW"] = "1"
            commands = {
                "trivial": ([trivial], base),
                "form": ([statwell], base),
                "menu": ([statwell], dict(base, QUERY_STRING="host=127.0.0.1&port=%d&user_name=m&passwd=p" % port)),
            }
            times = {name: [] for name in commands}
            for name, (command, environment) in commands.items():  # warm-up
                cpu_microseconds(command, environment)
            for _ in range(options.runs):
                for name, (command, environment) in commands.items():
                    times[name].append(cpu_microseconds(command, environment))
        finally:
            proxy.terminate()
            proxy.wait()
            proxy.stdout.close()
    medians = {name: statistics.median(values) for name, values in times.items()}
    print("CPU time per run, median of %d interleaved runs%s:" % (options.runs,
                                                                  " (LD_BIND_NOW=1)" if options.bind_now else ""))
    for name in commands:
        print("  %-8s %8.0f us" % (name, medians[name]))
    failed = False
    for name in ("form", "menu"):
        ratio = medians[name] / medians["trivial"]
        failed |= ratio > LIMIT
        print("  %s / trivial: %.2f (goal at most %.1f)" % (name, ratio, LIMIT))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

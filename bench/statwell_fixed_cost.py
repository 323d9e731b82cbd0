#!/usr/bin/env python3
"""The fixed cost of a page: whole statwell runs beside a trivial C CGI
program that prints a 900-byte page, measured in the same run.

    bench/statwell_fixed_cost.py [BUILD_DIR] [--runs N] [--ended N] [--bind-now]

The pages: the login form, the menu with a token, a small report with a
token and a small CSV export with a token, each asked of sample_proxy on
127.0.0.1 (whose own time is not counted). The token is made once, by a
login run, as a browser would carry it; the runs with a token check it
against a file of N ended sessions (--ended, default 200), as Log out
leaves it. The trivial program is compiled here with the system's C
compiler. All commands run interleaved, N rounds (default 100), each as a
CGI process with the same environment, its output to /dev/null.

For each page it prints, as min / median / max over the rounds, the ratio
of its wall time and of its CPU time (user and system, as the kernel
accounts it) to the trivial program's in the same round; then, from one
run of each under valgrind's callgrind, the instructions executed, and
from one run under strace, the system calls made. --bind-now sets
LD_BIND_NOW=1 for every run, as a build linked with -z now resolves every
symbol at start. Exit status 1 when a goal is missed: each page at most 2x
the trivial program (median wall and CPU), the login form at most 1.3x,
the menu with a token at most 1,000,000 instructions.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAGE_LIMIT = 2.0
FORM_LIMIT = 1.3
MENU_INSTRUCTIONS = 1000 * 1000

# 900 bytes of page after the CGI header, written with one fputs.
TRIVIAL = r"""
#include <stdio.h>
int main(void)
{
    fputs("Content-type: text/html\r\n\r\n<HTML><HEAD><TITLE>Fixed</TITLE></HEAD>\n<BODY><H1>Fixed</H1>\n<P>"
          PARAGRAPH "</P>\n</BODY></HTML>\n", stdout);
    return 0;
}
"""
PAGE_FRAME = len("<HTML><HEAD><TITLE>Fixed</TITLE></HEAD>\n<BODY><H1>Fixed</H1>\n<P></P>\n</BODY></HTML>\n")


def trivial_source():
    paragraph = ("A fixed page. " * 80)[:900 - PAGE_FRAME]
    return '#define PARAGRAPH "%s"\n' % paragraph + TRIVIAL


def run_once(command, environment):
    """Runs the command with no input and its output to /dev/null; gives
    its wall time and its CPU time in microseconds."""
    with open(os.devnull, "rb") as nothing, open(os.devnull, "wb") as sink:
        actions = [(os.POSIX_SPAWN_DUP2, nothing.fileno(), 0), (os.POSIX_SPAWN_DUP2, sink.fileno(), 1),
                   (os.POSIX_SPAWN_DUP2, sink.fileno(), 2)]
        started = time.perf_counter()
        pid = os.posix_spawn(command[0], command, environment, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = (time.perf_counter() - started) * 1e6
    if not os.WIFEXITED(status):
        raise RuntimeError("%s ended by a signal" % command[0])
    return wall, (usage.ru_utime + usage.ru_stime) * 1e6


def page_text(command, environment):
    return subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30).stdout.decode("latin-1")


def instructions(command, environment, folder):
    """Instructions one run executes, all of the process (the dynamic
    loader's included), counted by callgrind; None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    out = os.path.join(folder, "callgrind.out")
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                            env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, timeout=120)
    found = re.search(r"Collected : (\d+)", result.stderr)
    return int(found.group(1)) if found else None


def system_calls(command, environment, folder):
    """System calls one run makes, counted by strace; None without it."""
    if shutil.which("strace") is None:
        return None
    out = os.path.join(folder, "strace.out")
    subprocess.run(["strace", "-o", out] + command, env=environment, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    with open(out) as lines:
        return sum(1 for line in lines if not line.startswith("+++"))


def spread(values):
    return "%5.2f / %5.2f / %5.2f" % (min(values), statistics.median(values), max(values))


def ended_sessions_file(path, count):
    """A file of count ended sessions, each as Log out appends it: the hex
    of a session id and the time it ended, now."""
    now = int(time.time())
    with open(path, "w") as out:
        for _ in range(count):
            out.write("%s %d\n" % (os.urandom(16).hex(), now))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--ended", type=int, default=200)
    parser.add_argument("--bind-now", action="store_true")
    options = parser.parse_args()
    statwell = os.path.abspath(os.path.join(options.build_dir, "bin", "statwell"))
    with tempfile.TemporaryDirectory() as folder:
        trivial = os.path.join(folder, "trivial")
        with open(trivial + ".c", "w") as source:
            source.write(trivial_source())
        subprocess.run(["cc", "-O2", "-o", trivial, trivial + ".c"], check=True)
        key = os.path.join(folder, "token.key")
        with open(os.open(key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as out:
            out.write(os.urandom(32))
        ended = os.path.join(folder, "ended")
        ended_sessions_file(ended, options.ended)
        proxy = subprocess.Popen([os.path.join(options.build_dir, "bin", "sample_proxy"), "--port", "0",
                                  "--manager", "m", "--password", "p"], stdout=subprocess.PIPE, text=True)
        try:
            port = int(proxy.stdout.readline())
            base = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET",
                    "SCRIPT_NAME": "/statwell", "REMOTE_ADDR": "127.0.0.1", "STATWELL_KEY_FILE": key,
                    "STATWELL_SESSION_FILE": ended, "STATWELL_PROXIES": "127.0.0.1:%d" % port}
            if options.bind_now:
                base["LD_BIND_NOW"] = "1"
            proxy_query = "host=127.0.0.1&port=%d" % port
            login = page_text([statwell], dict(base, QUERY_STRING=proxy_query + "&user_name=m&passwd=p"))
            token = re.search(r"auth=([A-Za-z0-9_-]+)", login)
            if token is None:
                print("fixed cost: the login run gave no token:\n" + login[:2000], file=sys.stderr)
                return 1
            with_token = proxy_query + "&auth=" + token.group(1)
            commands = {
                "trivial": ([trivial], base),
                "form": ([statwell], base),
                "menu": ([statwell], dict(base, QUERY_STRING=with_token)),
                "report": ([statwell], dict(base, QUERY_STRING=with_token + "&operation=clients")),
                "csv": ([statwell], dict(base, QUERY_STRING=with_token + "&operation=clients&format=csv")),
            }
            # Each page must be what it claims: a page of the proxy's, not
            # the login form that a refused token would give.
            checks = {"menu": "operation=clients", "report": "<TABLE", "csv": "Content-Disposition"}
            for name, needle in checks.items():
                text = page_text(*commands[name])
                if needle.lower() not in text.lower():
                    print("fixed cost: the %s page is not what it should be:\n%s" % (name, text[:2000]),
                          file=sys.stderr)
                    return 1
            for name, (command, environment) in commands.items():  # warm-up
                run_once(command, environment)
            walls = {name: [] for name in commands}
            cpus = {name: [] for name in commands}
            for _ in range(options.runs):
                round_figures = {name: run_once(command, environment)
                                 for name, (command, environment) in commands.items()}
                for name, (wall, cpu) in round_figures.items():
                    walls[name].append(wall)
                    cpus[name].append(cpu)
            counted = {name: (instructions(command, environment, folder), system_calls(command, environment, folder))
                       for name, (command, environment) in commands.items()}
        finally:
            proxy.terminate()
            proxy.wait()
            proxy.stdout.close()

    print("statwell's fixed cost, %d interleaved rounds%s, ratios to the trivial CGI (min / median / max):"
          % (options.runs, " (LD_BIND_NOW=1)" if options.bind_now else ""))
    print("  %-8s %10s %10s %21s %21s %13s %7s" % ("page", "wall us", "CPU us", "wall ratio", "CPU ratio",
                                                    "instructions", "calls"))
    failed = []
    for name in commands:
        wall_ratios = [w / t for w, t in zip(walls[name], walls["trivial"])]
        cpu_ratios = [c / t for c, t in zip(cpus[name], cpus["trivial"]) if t > 0]
        count, calls = counted[name]
        print("  %-8s %10.0f %10.0f %21s %21s %13s %7s" % (
            name, statistics.median(walls[name]), statistics.median(cpus[name]), spread(wall_ratios),
            spread(cpu_ratios) if cpu_ratios else "-", "{:,}".format(count) if count else "-",
            calls if calls is not None else "-"))
        if name == "trivial":
            continue
        limit = FORM_LIMIT if name == "form" else PAGE_LIMIT
        median_wall = statistics.median(walls[name]) / statistics.median(walls["trivial"])
        median_cpu = statistics.median(cpus[name]) / max(statistics.median(cpus["trivial"]), 1)
        if median_wall > limit or median_cpu > limit:
            failed.append("%s: median wall %.2fx, CPU %.2fx (goal at most %.1fx)"
                          % (name, median_wall, median_cpu, limit))
        if name == "menu" and count is not None and count > MENU_INSTRUCTIONS:
            failed.append("menu: %d instructions (goal at most %d)" % (count, MENU_INSTRUCTIONS))
    for failure in failed:
        print("  missed: " + failure)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""statwell soaked: lighttpd running it as CGI, wrk with 50 connections at
random pages, against a stand-in proxy (tests/support's StandInProxy) that
answers each operation its own way: normally, slowly, cut off after an orderly
close, with its true Content-Length, reset after part of the report, closed
without a byte, never, 20 MB (as a CSV export), or with a Content-Length
that the body never reaches.

    bench/soak.py [BUILD_DIR] [--seconds N] [--connections N]

CTest runs it for 30 s (web_soak); the 5-minute run is the default. Every
answer is checked in wrk's response() hook: a 200 must be the whole page of
its kind (its length that of the same page fetched alone before the load),
and any other answer the error page of its kind's cause, with that cause's
status. It fails (exit status 1) on any other answer, on wrk's socket
errors, on a kind never answered, on a statwell process still running
after the run, on a file left in the CGI's temporary folder (where a spool
would be), and on a sanitizer report. Everything listens on 127.0.0.1;
every process is ours and stopped by its id.
"""

import argparse
import os
import shutil
import socket
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of ours lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from support import web  # noqa: E402
from support.stand_in_proxy import SILENT, StandInProxy  # noqa: E402
from load import leftovers, run_wrk, wait_for_no_statwell  # noqa: E402

ROWS = b"".join(b"client%d\t%d\t%d.%d\t<host&%d>\n" % (i, i * 7, i % 10, i % 7, i) for i in range(2000))
REPORT = b"Connection information:\nName\tCount\tShare\tPeer\n" + ROWS
HEAD = b"HTTP/1.0 200 OK\r\nServer: soak\r\n"
BIG_REPORT = b"Name\tCount\tShare\tPeer\n" + ROWS * (20 * 1000 * 1000 // len(ROWS))


def slowly(connection, stopping):
    """The whole report in ten pieces, 50 ms apart."""
    reply = HEAD + b"\r\n" + REPORT
    step = len(reply) // 10 + 1
    for start in range(0, len(reply), step):
        connection.sendall(reply[start:start + step])
        if stopping.wait(0.05):
            return


def reset_midway(connection, stopping):
    """Part of the report, then a reset instead of an orderly close."""
    connection.sendall(HEAD + b"\r\n" + REPORT[:len(REPORT) * 2 // 5])
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


# operation: the proxy's answer
REPLIES = {
    "normal": HEAD + b"\r\n" + REPORT,
    "sized": HEAD + b"Content-Length: %d\r\n\r\n" % len(REPORT) + REPORT,
    "cut": HEAD + b"\r\n" + REPORT[:len(REPORT) * 3 // 5 + 3],  # ends inside a row, closed in order
    "slow": slowly,
    "big": HEAD + b"\r\n" + BIG_REPORT,
    "reset": reset_midway,
    "empty": b"",
    "silent": SILENT,
    "declared": HEAD + b"Content-Length: %d\r\n\r\n" % (2 * len(REPORT)) + REPORT,
}
# The pages that must come whole, with the query that asks for each: HTML
# pages by their title, the CSV export by its file name.
PAGES = {"normal": "", "sized": "", "cut": "", "slow": "", "big": "&format=csv"}
# The answers that must be error pages: the status and the cause they name.
ERRORS = {
    "reset": (502, "receive: (104) Connection reset by peer"),
    "empty": (502, "closed the connection without sending a reply"),
    "silent": (504, "sent nothing for 1 s (STATWELL_IDLE_TIMEOUT)"),
    "declared": (502, "ended after %d of %d bytes" % (len(REPORT), 2 * len(REPORT))),
}
# How often wrk asks for each, of 40.
WEIGHTS = {"normal": 8, "sized": 5, "cut": 5, "slow": 4, "big": 1, "reset": 6, "empty": 4, "silent": 2, "declared": 5}
LIMITS = {"STATWELL_IDLE_TIMEOUT": "1", "STATWELL_REPLY_TIMEOUT": "30", "STATWELL_SPOOL_LIMIT": "64M"}

# wrk's script. init takes "P|kind|length", "E|kind|status|cause" and
# "R|path" arguments; response() names each answer's kind from its title
# (an HTML page), its file name (an export) or the cause it names (an error
# page), and counts what it finds; done() prints one line of figures.
WRK_SCRIPT = r"""
local threads = {}
function setup(thread) table.insert(threads, thread) end

function init(args)
  lengths, causes, paths = {}, {}, {}
  for _, arg in ipairs(args) do
    local kind, rest = arg:match("^P|([%w_]+)|(%d+)$")
    if kind then lengths[kind] = tonumber(rest) end
    local kind, status, cause = arg:match("^E|([%w_]+)|(%d+)|(.*)$")
    if kind then causes[kind] = {tonumber(status), cause} end
    local path = arg:match("^R|(.*)$")
    if path then table.insert(paths, path) end
  end
  math.randomseed(os.time() + tonumber(tostring({}):match("0x(%x+)") or "0", 16) % 100000)
  answers, whole, errors, bad, bad_text = 0, 0, 0, 0, ""
  for kind in pairs(lengths) do _G["n_" .. kind] = 0 end
  for kind in pairs(causes) do _G["n_" .. kind] = 0 end
end

function request()
  return wrk.format("GET", paths[math.random(#paths)])
end

local function wrong(text)
  bad = bad + 1
  if #bad_text < 2000 then bad_text = bad_text .. text:gsub("[%c\"\\]", " ") .. " / " end
end

function response(status, headers, body)
  answers = answers + 1
  local kind = body:sub(1, 200):match("<TITLE>Statwell@127%.0%.0%.1: ([%w_]+)</TITLE>")
  local disposition = headers["Content-Disposition"] or headers["content-disposition"]
  -- An export's file is named HOST_PORT_OPERATION_TIME.EXTENSION.
  if kind == nil and disposition then kind = disposition:match('_(%w+)_%d+T%d+Z%.%w+"') end
  if status == 200 and kind ~= nil and lengths[kind] ~= nil then
    _G["n_" .. kind] = _G["n_" .. kind] + 1
    if #body == lengths[kind] then
      whole = whole + 1
    else
      wrong(string.format("%s: 200 with %d of its %d bytes", kind, #body, lengths[kind]))
    end
    return
  end
  for name, expected in pairs(causes) do
    if body:find(expected[2], 1, true) then
      _G["n_" .. name] = _G["n_" .. name] + 1
      if status == expected[1] then
        errors = errors + 1
      else
        wrong(string.format("%s: status %d", name, status))
      end
      return
    end
  end
  wrong(string.format("status %d of %s: %s", status, tostring(kind), body:sub(-200)))
end

function done(summary, latency, requests)
  local figures = {requests = summary.requests, microseconds = summary.duration, answers = 0, whole = 0,
                   errors = 0, bad = 0, socket_errors = summary.errors.connect + summary.errors.read +
                   summary.errors.write + summary.errors.timeout, p50 = latency:percentile(50),
                   p99 = latency:percentile(99), kinds = {}, bad_text = ""}
  for _, thread in ipairs(threads) do
    for _, name in ipairs({"answers", "whole", "errors", "bad"}) do
      figures[name] = figures[name] + thread:get(name)
    end
    figures.bad_text = figures.bad_text .. thread:get("bad_text")
    for _, kind in ipairs(KINDS) do
      figures.kinds[kind] = (figures.kinds[kind] or 0) + (thread:get("n_" .. kind) or 0)
    end
  end
  local kinds = {}
  for kind, count in pairs(figures.kinds) do table.insert(kinds, string.format('"%s": %d', kind, count)) end
  io.write(string.format('SOAK {"requests": %d, "microseconds": %d, "answers": %d, "whole": %d, "errors": %d, ' ..
    '"bad": %d, "socket_errors": %d, "p50": %d, "p99": %d, "kinds": {%s}, "bad_text": "%s"}\n',
    figures.requests, figures.microseconds, figures.answers, figures.whole, figures.errors, figures.bad,
    figures.socket_errors, figures.p50, figures.p99, table.concat(kinds, ", "), figures.bad_text))
end
"""


def reference_pages(site, proxy_port):
    """Each page that must come whole, fetched alone: its length. Fails
    unless each is whole (its end, its last row)."""
    lengths = {}
    for kind, query in PAGES.items():
        reply = site.get("%s?host=127.0.0.1&port=%d&operation=%s%s" % (site.cgi_path, proxy_port, kind, query))
        if reply.status != 200:
            raise AssertionError("%s alone: status %d: %r" % (kind, reply.status, reply.body[-300:]))
        if kind == "big":
            last = BIG_REPORT.rstrip(b"\n").rsplit(b"\n", 1)[1].split(b"\t")[0]
            whole = reply.body.rstrip(b"\r\n").rsplit(b"\n", 1)[1].startswith(last)
        else:
            whole = reply.body.endswith(b"</ADDRESS></BODY></HTML>\n")
            if kind != "cut":
                whole = whole and b"&lt;host&amp;1999&gt;" in reply.body
        if not whole:
            raise AssertionError("%s alone is not whole: %r" % (kind, reply.body[-300:]))
        lengths[kind] = len(reply.body)
    for kind, (status, cause) in ERRORS.items():
        reply = site.get("%s?host=127.0.0.1&port=%d&operation=%s" % (site.cgi_path, proxy_port, kind))
        if reply.status != status or cause not in reply.text:
            raise AssertionError("%s alone: status %d: %r" % (kind, reply.status, reply.body[-400:]))
    return lengths


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=300)
    parser.add_argument("--connections", type=int, default=50)
    args = parser.parse_args()
    if shutil.which("wrk") is None:
        print("soak: wrk is missing (Debian's package wrk)", file=sys.stderr)
        return 1
    build_dir = os.path.abspath(args.build_dir)
    statwell = os.path.realpath(os.path.join(build_dir, "bin", "statwell"))

    folder = tempfile.mkdtemp(prefix="statwell-soak-")
    failures = []
    proxy = None
    try:
        spool_folder = os.path.join(folder, "tmp")
        os.mkdir(spool_folder)
        proxy = StandInProxy(replies=REPLIES)
        site = web.Site(build_dir, with_proxy=False, proxy_ports=[proxy.port],
                        cgi_environment=dict(LIMITS, TMPDIR=spool_folder))
        try:
            lengths = reference_pages(site, proxy.port)
            script = os.path.join(folder, "soak.lua")
            with open(script, "w") as out:
                kinds = ", ".join('"%s"' % kind for kind in list(PAGES) + list(ERRORS))
                out.write("KINDS = {%s}\n" % kinds + WRK_SCRIPT)
            arguments = ["P|%s|%d" % (kind, length) for kind, length in lengths.items()]
            arguments += ["E|%s|%d|%s" % (kind, status, cause) for kind, (status, cause) in ERRORS.items()]
            for kind, weight in WEIGHTS.items():
                path = "%s?host=127.0.0.1&port=%d&operation=%s%s" % (site.cgi_path, proxy.port, kind,
                                                                      PAGES.get(kind, ""))
                arguments += ["R|" + path] * weight
            figures = run_wrk(site.url, args.seconds, args.connections, script, marker="SOAK", answer_timeout=40,
                              arguments=arguments)
            seconds = figures["microseconds"] / 1e6
            print("%d answers in %.0f s (%.1f/s; p50 %.0f ms, p99 %.0f ms): %d whole pages, %d error pages"
                  % (figures["answers"], seconds, figures["answers"] / seconds, figures["p50"] / 1000,
                     figures["p99"] / 1000, figures["whole"], figures["errors"]))
            print("by kind: " + ", ".join("%s %d" % item for item in sorted(figures["kinds"].items())), flush=True)
            if figures["bad"]:
                failures.append("%d answers were neither whole pages nor their error pages: %s"
                                % (figures["bad"], figures["bad_text"]))
            if figures["socket_errors"]:
                failures.append("%d socket errors or time-outs" % figures["socket_errors"])
            never = [kind for kind in list(PAGES) + list(ERRORS) if not figures["kinds"].get(kind)]
            if never:
                failures.append("kinds never answered: %s" % never)
            left = wait_for_no_statwell(statwell, 10)
            if left:
                failures.append("statwell processes left running: %s" % left)
        finally:
            log = site.close()
        failures += leftovers(statwell, spool_folder, log)
    finally:
        if proxy:
            proxy.stop()
        shutil.rmtree(folder, ignore_errors=True)

    for failure in failures:
        print("soak: FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Integration tests of dirbind.so against a real slapd on 127.0.0.1.

usage: test_dirbind.py PLUGIN_HOST DIRBIND_SO HANDLE_PROBE
With TARGET_RUNNER set (for the Windows build: "wine"), plugin_host and the
probe run under it, and the probe counts the process's handles; with
TARGET_SYSTEM=Windows the cases that Wine's wldap32 cannot show are skipped,
each with the reason.
"""
import os
import re
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from slapd_fixture import (BindRecorder, BlackHole, ScriptedDirectory, SilentListener, Slapd,  # noqa: E402
                           client_environment)
from support import RUNNER, WINDOWS, free_port, run_plugin_host  # noqa: E402

PLUGIN_HOST = DIRBIND = HANDLE_PROBE = None
slapd = None

# What Wine's wldap32 does not do as Windows does, so a Wine run cannot show it.
WINE_CONNECTS_LATER = ("Wine's ldap_connect reports success without connecting; the connection is made "
                       "by the first request, with no time-out, so only a real Windows machine shows "
                       "the connect time-out")
WINE_UNBOUNDED_TLS = ("Wine's wldap32 makes the TLS handshake in the first request, with no time-out; "
                      "only a real Windows machine shows ldap_connect bounding it (dirbind_connect_bound_wine "
                      "shows that the plug-in asks for the bound)")
START_TLS_REFUSED = ("the Windows build refuses DIRBIND_STARTTLS=1 at Init (wldap32's ldap_start_tls_sA "
                     "takes no time-out); test_start_tls_is_refused_at_init shows it")

PEOPLE = [
    ("alice", "alice-secret"),
    ("bob", "bob-secret"),
    ("a,b", "comma-secret"),          # a comma in the uid
    ("c+d", "plus-secret"),           # a plus sign in the uid
    ("e\\f", "backslash-secret"),     # a backslash in the uid
    ("alice, ou=people", "own-secret"),  # looks like a DN, is one uid value
]
STAFF = [("carol", "carol-secret")]
# A name whose bind DN, once escaped, is longer than 255 characters.
TOO_LONG = "x" * 200 + "," * 20


def setUpModule():
    global slapd
    slapd = Slapd()
    unittest.addModuleCleanup(slapd.remove)
    slapd.__enter__()
    unittest.addModuleCleanup(slapd.stop)
    slapd.add_people("ou=people,o=example", PEOPLE)
    slapd.add_people("ou=staff,o=example", STAFF)


def run_host(config, requests, threads=None, environment=None, diagnostics=None):
    """Runs plugin_host with dirbind.so over the (user, password) requests;
    returns the replies, one per request, in order. With diagnostics (a
    list), the lines the plug-in wrote to standard error are added to it."""
    replies, lines = run_plugin_host(PLUGIN_HOST, DIRBIND, config, requests, threads=threads,
                                     env=client_environment(environment), timeout=120)
    if diagnostics is not None:
        diagnostics += lines
    return replies


class Binds(unittest.TestCase):
    def config(self):
        return f"127.0.0.1:{slapd.port}"

    def check(self, cases, config=None, environment=None):
        replies = run_host(config or self.config(), [(u, p) for _, u, p, _ in cases],
                           environment=environment)
        self.assertEqual(len(replies), len(cases))
        for (tag, _, _, expected), reply in zip(cases, replies):
            with self.subTest(tag):
                self.assertEqual(reply, expected)

    def test_passwords_and_names(self):
        self.check([
            ("right password", "alice", "alice-secret", "OK"),
            ("wrong password", "alice", "bob-secret", "ERR"),
            ("unknown user", "nobody", "alice-secret", "ERR"),
            ("empty password", "alice", "", "ERR"),
            ("comma user, own password", "a,b", "comma-secret", "OK"),
            ("comma user, another's password", "a,b", "plus-secret", "ERR"),
            ("plus user, own password", "c+d", "plus-secret", "OK"),
            ("backslash user, own password", "e\\f", "backslash-secret", "OK"),
            ("DN-like name never binds as alice", "alice, ou=people", "alice-secret", "ERR"),
            ("DN-like name is its own uid", "alice, ou=people", "own-secret", "OK"),
            ("trailing part does not add a component", "alice,ou=people", "alice-secret", "ERR"),
            ("escaped bind DN too long", TOO_LONG, "alice-secret", "ERR"),
            ("user of another base", "carol", "carol-secret", "ERR"),
        ])

    def test_server_down(self):
        self.check([("nothing listens", "alice", "alice-secret", "ERR")],
                   config=f"127.0.0.1:{free_port()}")

    def test_host_list_falls_over_to_the_next_host(self):
        for separator in [" ", ",", ", "]:
            with self.subTest(separator=separator):
                self.check([("second host answers", "alice", "alice-secret", "OK"),
                            ("second host refuses", "alice", "wrong", "ERR")],
                           config=f"127.0.0.1:{free_port()}{separator}127.0.0.1:{slapd.port}")

    def test_people_base_from_the_environment(self):
        self.check([("user under the base", "carol", "carol-secret", "OK"),
                    ("user under the built-in base", "alice", "alice-secret", "ERR")],
                   environment={"DIRBIND_PEOPLE_BASE": "ou=staff,o=example"})

    def test_concurrent_binds(self):
        cases = [("alice", "alice-secret", "OK"), ("bob", "alice-secret", "ERR"),
                 ("a,b", "comma-secret", "OK"), ("nobody", "x", "ERR"),
                 ("c+d", "plus-secret", "OK"), ("alice", "", "ERR"),
                 ("bob", "bob-secret", "OK"), ("alice, ou=people", "alice-secret", "ERR")]
        requests = [cases[i % len(cases)] for i in range(8 * 200)]
        replies = run_host(self.config(), [(u, p) for u, p, _ in requests], threads=8)
        self.assertEqual(len(replies), len(requests))
        wrong = [(i, requests[i], r) for i, r in enumerate(replies) if r != requests[i][2]]
        self.assertEqual(wrong, [])

    def test_handle_released_on_every_path(self):
        rows = [("alice", "alice-secret", "OK"), ("alice", "wrong", "ERR"),
                ("nobody", "x", "ERR"), ("alice", "", "ERR"), (TOO_LONG, "x", "ERR")]
        for tag, config, rows in [
                ("server up", f"127.0.0.1:{slapd.port}", rows),
                ("server down", f"127.0.0.1:{free_port()}", [("alice", "alice-secret", "ERR")])]:
            with self.subTest(tag):
                args = RUNNER + [HANDLE_PROBE, DIRBIND, config, "100"] + [x for row in rows for x in row]
                result = subprocess.run(args, capture_output=True, text=True, timeout=120,
                                        env=client_environment())
                if result.returncode == 77:
                    self.skipTest("the replies were right, but the system cannot tell the handle count "
                                  "(it says 0, as Wine does for every process): only a real Windows "
                                  "machine shows that no handle is left open")
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class Aliases(unittest.TestCase):
    """slapd's matching rules ignore case and surrounding blanks, so these
    names bind as alice with her password; each must be refused, in DN mode
    and with a search filter alike."""

    ALIASES = [("another case", "ALICE"), ("leading blank", " alice"), ("trailing blank", "alice "),
               ("two trailing blanks", "alice  "), ("inner case", "aLice")]

    def test_only_the_name_itself_is_accepted(self):
        for mode, environment in [
                ("DN mode", None),
                ("search mode", {"DIRBIND_SEARCH_FILTER": "(uid=%s)"}),
                ("search mode, uid named", {"DIRBIND_SEARCH_FILTER": "(uid=%s)",
                                            "DIRBIND_NAME_ATTRIBUTE": "uid"}),
                ("search mode by cn, cn named", {"DIRBIND_SEARCH_FILTER": "(cn=%s)",
                                                 "DIRBIND_NAME_ATTRIBUTE": "cn"})]:
            with self.subTest(mode):
                # The directory itself takes each alias for alice.
                for tag, alias in self.ALIASES:
                    probe = subprocess.run(
                        ["ldapwhoami", "-x", "-H", slapd.url, "-D", f"uid={alias},ou=people,o=example",
                         "-w", "alice-secret"], capture_output=True, env=client_environment())
                    self.assertEqual(probe.returncode, 0, tag)
                diagnostics = []
                rows = [("the name", "alice", "OK")] + [(tag, alias, "ERR") for tag, alias in self.ALIASES]
                replies = run_host(f"127.0.0.1:{slapd.port}", [("alice", "alice-secret")] +
                                   [(user, "alice-secret") for _, user, _ in rows],
                                   environment=environment, diagnostics=diagnostics)
                self.assertEqual(replies[0], "OK")
                for (tag, user, expected), reply in zip(rows, replies[1:]):
                    with self.subTest(tag):
                        self.assertEqual(reply, expected, repr(user))
                self.assertEqual(diagnostics, [])

    def test_attribute_nobody_may_read_refuses_and_is_said(self):
        """An attribute the bound user cannot read (userPassword here) refuses
        every user, with one line."""
        diagnostics = []
        replies = run_host(f"127.0.0.1:{slapd.port}", [("alice", "alice-secret")] * 2,
                           environment={"DIRBIND_SEARCH_FILTER": "(uid=%s)",
                                        "DIRBIND_NAME_ATTRIBUTE": "userPassword"},
                           diagnostics=diagnostics)
        self.assertEqual(replies, ["ERR", "ERR"])
        self.assertEqual(len(diagnostics), 1, diagnostics)
        self.assertTrue(diagnostics[0].startswith(
            "dirbind: the attribute userPassword of a user's entry cannot be read after its bind"), diagnostics)


class WhatReachesTheWire(unittest.TestCase):
    """A listener that decodes bind requests shows what the plug-in sends."""

    def test_refused_requests_make_no_connection(self):
        with BindRecorder() as recorder:
            replies = run_host(f"127.0.0.1:{recorder.port}",
                               [("alice", ""), (TOO_LONG, "secret"), (" alice", "secret"), ("alice ", "secret")])
            self.assertEqual(replies, ["ERR"] * 4)
            self.assertEqual(recorder.seen(), (0, []))

    def test_bind_dn_and_version(self):
        with BindRecorder() as recorder:
            replies = run_host(f"127.0.0.1:{recorder.port}",
                               [("alice", "secret"), ('a,b+c\\d"e;f<g>h', "secret"),
                                ("#x y", "secret")])
            self.assertEqual(replies, ["ERR", "ERR", "ERR"])  # the listener hangs up
            connections, binds = recorder.seen()
        self.assertEqual(connections, 3)
        self.assertEqual(binds, [
            (3, "uid=alice, ou=people,o=example"),
            (3, 'uid=a\\,b\\+c\\\\d\\"e\\;f\\<g\\>h, ou=people,o=example'),
            (3, "uid=\\#x y, ou=people,o=example"),
        ])


class TimeOuts(unittest.TestCase):
    """A server that takes the connection and never answers, and an address
    that never takes it: each request ends with ERR after the time-out."""

    def check_ends(self, config, environment=None, seconds=1):
        start = time.monotonic()
        diagnostics = []
        replies = run_host(config, [("alice", "alice-secret")],
                           environment={"DIRBIND_TIMEOUT": str(seconds), **(environment or {})},
                           diagnostics=diagnostics)
        elapsed = time.monotonic() - start
        self.assertEqual(replies, ["ERR"])
        # Well short of the 10 s default: the setting was used.
        self.assertLess(elapsed, 6 * seconds, f"took {elapsed:.1f} s")
        return diagnostics

    def test_silent_server(self):
        with SilentListener() as silent:
            for tag, config, environment, windows_skip in [
                    ("bind", f"127.0.0.1:{silent.port}", None, None),
                    ("bind, URL", f"ldap://127.0.0.1:{silent.port}/", None, None),
                    ("StartTLS request", f"127.0.0.1:{silent.port}", {"DIRBIND_STARTTLS": "1"},
                     START_TLS_REFUSED),
                    ("TLS handshake", f"ldaps://127.0.0.1:{silent.port}", None, WINE_UNBOUNDED_TLS)]:
                with self.subTest(tag):
                    if WINDOWS and windows_skip:
                        self.skipTest(windows_skip)
                    self.check_ends(config, environment)

    @unittest.skipUnless(WINDOWS, "the OpenLDAP build bounds StartTLS (test_silent_server)")
    def test_start_tls_is_refused_at_init(self):
        """wldap32 cannot bound StartTLS: a silent server would hold each
        request for ever (past 40 s here), so Init refuses the setting with
        a line that points to ldaps, and every request is ERR at once."""
        with SilentListener() as silent:
            start = time.monotonic()
            diagnostics = []
            replies = run_host(f"127.0.0.1:{silent.port}", [("alice", "alice-secret")] * 2,
                               environment={"DIRBIND_STARTTLS": "1"}, diagnostics=diagnostics)
            elapsed = time.monotonic() - start
            self.assertEqual(replies, ["ERR", "ERR"])
            self.assertEqual(len(diagnostics), 1, diagnostics)
            self.assertIn("DIRBIND_STARTTLS=1 cannot be used", diagnostics[0])
            self.assertIn("unset it (ldaps:// URLs give TLS without StartTLS)", diagnostics[0])
            # Nothing promises that an ldaps handshake is bounded there.
            self.assertNotIn("bounded", diagnostics[0])
            self.assertLess(elapsed, 20, f"took {elapsed:.1f} s")

    @unittest.skipIf(WINDOWS, WINE_CONNECTS_LATER)
    def test_connection_never_taken(self):
        with BlackHole() as hole:
            said = self.check_ends(f"127.0.0.1:{hole.port}")
            self.assertEqual(len(said), 1, said)
            self.assertTrue(said[0].startswith(NO_SERVER_ANSWERS), said)

    @unittest.skipIf(WINDOWS, WINE_CONNECTS_LATER)
    def test_host_list_fails_over_after_a_time_out(self):
        with BlackHole() as hole:
            self.assertEqual(run_host(f"127.0.0.1:{hole.port} 127.0.0.1:{slapd.port}",
                                      [("alice", "alice-secret")],
                                      environment={"DIRBIND_TIMEOUT": "1"}), ["OK"])


NO_SERVER_ANSWERS = ("dirbind: no directory server answers (each is down, unreachable or silent), so every "
                     "user is refused until one does: ")
ANSWERS_AGAIN = "dirbind: a directory server answers again; requests are checked again"


class LostServers(unittest.TestCase):
    """A server that goes away, or that none of the configured ones
    answers, is said once as unreachable: never as a fault of the
    directory's access rules, and said again once the state changes."""

    def test_server_gone_between_bind_and_name_check(self):
        with ScriptedDirectory("gone_after_bind") as directory:
            diagnostics = []
            replies = run_host(f"127.0.0.1:{directory.port}", [("alice", "secret")] * 2,
                               environment={"DIRBIND_TIMEOUT": "2"}, diagnostics=diagnostics)
        self.assertEqual(replies, ["ERR", "ERR"])
        self.assertEqual(len(diagnostics), 1, diagnostics)
        self.assertTrue(diagnostics[0].startswith(NO_SERVER_ANSWERS), diagnostics)
        self.assertNotIn("cannot be read", diagnostics[0])

    def test_outage_is_said_once_and_again_after_a_change(self):
        with ScriptedDirectory("hang_up") as directory:
            host = subprocess.Popen(RUNNER + [PLUGIN_HOST, DIRBIND, f"127.0.0.1:{directory.port}"],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True, env=client_environment({"DIRBIND_TIMEOUT": "2"}))

            def ask(mode):
                directory.mode = mode
                host.stdin.write("alice secret\n")
                host.stdin.flush()
                return host.stdout.readline().strip()

            try:
                replies = [ask(mode) for mode in ("hang_up", "hang_up", "answer", "answer", "hang_up")]
            finally:
                out, err = host.communicate(timeout=60)
        self.assertEqual(replies, ["ERR", "ERR", "OK", "OK", "ERR"])
        said = err.replace("\r\n", "\n").splitlines()
        self.assertEqual([line.startswith(NO_SERVER_ANSWERS) for line in said], [True, False, True], said)
        self.assertEqual(said[1], ANSWERS_AGAIN)
        self.assertEqual(host.returncode, 0)


class StartTls(unittest.TestCase):
    @unittest.skipIf(WINDOWS, START_TLS_REFUSED)
    def test_refused_start_tls_sends_no_bind(self):
        """slapd here has no certificate, so it refuses StartTLS: the
        password must not follow in clear text."""
        before = set(start_tls_connections(slapd.log()))
        diagnostics = []
        replies = run_host(f"127.0.0.1:{slapd.port}", [("alice", "alice-secret")] * 2,
                           environment={"DIRBIND_STARTTLS": "1"}, diagnostics=diagnostics)
        self.assertEqual(replies, ["ERR", "ERR"])
        self.assertEqual(len(diagnostics), 1, diagnostics)
        # It names the server's refusal, not certificates.
        self.assertTrue(diagnostics[0].startswith("dirbind: the directory server refused StartTLS, nothing else "
                                                  "was sent"), diagnostics)
        self.assertNotIn("certificate", diagnostics[0])
        log = wait_for_log(lambda log: len(set(start_tls_connections(log)) - before) == 2)
        asked = set(start_tls_connections(log)) - before
        self.assertEqual(len(asked), 2)
        for connection in asked:
            self.assertNotIn(f"conn={connection} op=1 BIND", log)
            self.assertNotIn(f"conn={connection} op=2 BIND", log)


def start_tls_connections(log):
    """The connection numbers of slapd's log that asked for StartTLS."""
    return re.findall(r"conn=(\d+) op=\d+ EXT oid=1\.3\.6\.1\.4\.1\.1466\.20037", log)


def wait_for_log(ready, server=None):
    """slapd's log once ready(log) holds (it is written a little later than
    the replies come back), or after 5 s."""
    server = server or slapd
    deadline = time.monotonic() + 5
    while True:
        log = server.log()
        if ready(log) or time.monotonic() > deadline:
            return log
        time.sleep(0.02)


class Diagnostics(unittest.TestCase):
    def test_configuration_lines(self):
        for tag, config, expected, line in [
                ("URL list", f"ldap://127.0.0.1:{slapd.port}/", "OK", None),
                ("URL with a base", f"ldap://127.0.0.1:{slapd.port}/o=example", "ERR",
                 "is not a list of LDAP URLs"),
                # Reported, and handed to the library as before all the same.
                ("not a host list", f"127.0.0.1:{slapd.port} 127.0.0.1:99999", "OK",
                 'cannot be a host list, item 2 ("127.0.0.1:99999"): a port is a number'),
                ("host list", f"127.0.0.1:{slapd.port}", "OK", None)]:
            with self.subTest(tag):
                diagnostics = []
                replies = run_host(config, [("alice", "alice-secret")] * 3, diagnostics=diagnostics)
                self.assertEqual(replies, [expected] * 3)
                if line is None:
                    self.assertEqual(diagnostics, [])
                else:
                    self.assertEqual(len(diagnostics), 1, diagnostics)
                    self.assertIn(line, diagnostics[0])
                    self.assertTrue(diagnostics[0].startswith("dirbind: "))


if __name__ == "__main__":
    PLUGIN_HOST, DIRBIND, HANDLE_PROBE = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]], verbosity=2)

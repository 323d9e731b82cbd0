#!/usr/bin/env python3
"""dirbind.so over TLS and with search-then-bind, against a real slapd on
127.0.0.1 and 127.0.0.2 whose certificate comes from a throwaway authority
that openssl makes here.

usage: test_dirbind_tls.py PLUGIN_HOST DIRBIND_SO HANDLE_PROBE
With TARGET_RUNNER set (for the Windows build: "wine"), plugin_host and the
probe run under it; with TARGET_SYSTEM=Windows the cases that Wine's wldap32
cannot show are skipped, each with the reason.
"""
import base64
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from slapd_fixture import ROOT_DN, Slapd, ldif_escape_dn_value  # noqa: E402
from support import RUNNER, WINDOWS, run_plugin_host  # noqa: E402

PLUGIN_HOST = DIRBIND = HANDLE_PROBE = None
slapd = None

# What Wine's wldap32 does not do as Windows does, so a Wine run cannot show it.
WINE_TRUSTS_ANY = ("Wine's wldap32 takes the server's certificate without checking its authority or "
                   "name; only a real Windows machine shows the system's refusal")
WINE_CONNECTS_LATER = ("Wine's ldap_connect reports success without connecting, so the server is chosen "
                       "before it is known to be down; only a real Windows machine shows the fail-over")
WINE_CROSSES_THREADS = ("Wine's wldap32 can hand one thread's result to another under load (seen as a bind "
                        "of the wrong user, which the entry's name check then refused); only a real Windows "
                        "machine shows sessions kept apart on several threads")
# What the Windows build does instead, shown by its own case.
START_TLS_REFUSED = ("the Windows build refuses DIRBIND_STARTTLS=1 at Init (wldap32 cannot bound StartTLS); "
                     "the refusal is checked where StartTLS would carry the bind")
NO_HANDLE_COUNT = ("the replies were right, but the system cannot tell the handle count (it says 0, as Wine "
                   "does): only a real Windows machine shows that no handle is left open")
folder = None  # certificates, password files, the clients' home

PEOPLE = [("alice", "alice-secret"), ("x(y)*z", "star-secret"), ("twin", "twin-people")]
STAFF = [("carol", "carol-secret"), ("twin", "twin-staff")]
SEARCH_DN = "cn=searcher,o=example"


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True)


def make_authority(name):
    """A self-signed authority; returns (certificate, key) paths."""
    key, certificate = f"{folder}/{name}.key", f"{folder}/{name}.pem"
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", certificate, "-days", "2", "-subj", f"/CN=dirbind test {name}")
    return certificate, key


def make_server_certificate(authority, alt_names):
    """A server certificate signed by authority; returns (certificate, key)."""
    key, request, certificate = (f"{folder}/server.key", f"{folder}/server.csr", f"{folder}/server.pem")
    extensions = f"{folder}/server.ext"
    with open(extensions, "w") as f:
        f.write(f"subjectAltName={alt_names}\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", request, "-subj", "/CN=dirbind test server")
    openssl("x509", "-req", "-in", request, "-CA", authority[0], "-CAkey", authority[1],
            "-set_serial", "0x" + os.urandom(8).hex(), "-days", "2", "-extfile", extensions, "-out", certificate)
    return certificate, key


def write_file(name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def setUpModule():
    global slapd, folder, trusted, other_authority
    folder = tempfile.mkdtemp(prefix="dirbind-tls-")
    unittest.addModuleCleanup(subprocess.run, ["rm", "-rf", folder])
    authority = make_authority("authority")
    other_authority = make_authority("other-authority")[0]
    trusted = authority[0]
    # The certificate names 127.0.0.1 only, so 127.0.0.2 is a wrong name.
    certificate, key = make_server_certificate(authority, "IP:127.0.0.1")
    write_file("ldap.conf", "")
    slapd = Slapd(tls=(authority[0], certificate, key))
    unittest.addModuleCleanup(slapd.remove)
    slapd.__enter__()
    unittest.addModuleCleanup(slapd.stop)
    slapd.add_people("ou=people,o=example", PEOPLE)
    slapd.add_people("ou=staff,o=example", STAFF)
    joerg = "j\u00f6rg"
    slapd.add(
        # An entry whose DN needs an escape, and one with a UTF-8 name.
        "dn: cn=Dave\\, Jr.,ou=staff,o=example\nobjectClass: inetOrgPerson\n"
        "cn: Dave, Jr.\nsn: Dave\nuid: dave\nuserPassword: dave-secret\n\n"
        f"dn:: {base64.b64encode(f'uid={joerg},ou=people,o=example'.encode()).decode()}\n"
        f"objectClass: inetOrgPerson\nuid:: {base64.b64encode(joerg.encode()).decode()}\n"
        "cn: joerg\nsn: joerg\nuserPassword: joerg-secret\n\n"
        f"dn: {SEARCH_DN}\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\n"
        "cn: searcher\nuserPassword: searcher-secret\n")


def client_environment(authority, extra=None):
    """The library's own settings name the trusted authority: a home and an
    ldap.conf of the test's, LDAPTLS_CACERT, and no LDAP or dirbind
    variable of the caller's."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LDAP", "DIRBIND_"))}
    env.update(HOME=folder, LDAPCONF=os.path.join(folder, "ldap.conf"), LDAPRC="dirbind-test-none",
               LDAPTLS_CACERT=authority)
    env.update(extra or {})
    return env


def run_host(config, requests, authority=None, environment=None, threads=None):
    """plugin_host with dirbind.so over (user, password) requests; returns
    (replies, the plug-in's lines on standard error)."""
    return run_plugin_host(PLUGIN_HOST, DIRBIND, config, requests, threads=threads,
                           env=client_environment(authority or trusted, environment))


def connections_of(log):
    """{connection number: its log lines joined} of slapd's log."""
    lines = {}
    for match in re.finditer(r"conn=(\d+) (.*)", log):
        lines.setdefault(match.group(1), []).append(match.group(2))
    return {number: "\n".join(text) for number, text in lines.items()}


def new_connections(before, count):
    """The connections slapd logged since before (a connections_of), once
    count of them are closed (the log lags the replies a little)."""
    deadline = time.monotonic() + 5
    while True:
        now = connections_of(slapd.log())
        fresh = {n: text for n, text in now.items() if n not in before}
        if sum("closed" in text for text in fresh.values()) >= count or time.monotonic() > deadline:
            return fresh
        time.sleep(0.02)


class Tls(unittest.TestCase):
    def plain(self, host):
        return f"ldap://{host}:{slapd.port}"

    def secure(self, host):
        return f"ldaps://{host}:{slapd.tls_port}"

    def test_verified_sessions_carry_the_bind(self):
        for tag, config, environment, windows_skip in [
                ("ldaps", self.secure("127.0.0.1"), None, None),
                ("StartTLS on a URL", self.plain("127.0.0.1"), {"DIRBIND_STARTTLS": "1"}, None),
                ("StartTLS on a host list", f"127.0.0.1:{slapd.port}", {"DIRBIND_STARTTLS": "1"}, None),
                ("down first, then ldaps", f"ldaps://127.0.0.1:1 {self.secure('127.0.0.1')}", None,
                 WINE_CONNECTS_LATER),
                # A failed handshake counts as a failed connection: the next URL is tried.
                ("wrong name first, then ldaps", f"{self.secure('127.0.0.2')} {self.secure('127.0.0.1')}", None,
                 WINE_TRUSTS_ANY),
                # A context of the plug-in's own, with the library's authorities.
                ("ldaps, library told not to verify", self.secure("127.0.0.1"), {"LDAPTLS_REQCERT": "never"},
                 None),
                ("StartTLS, library told not to verify", self.plain("127.0.0.1"),
                 {"DIRBIND_STARTTLS": "1", "LDAPTLS_REQCERT": "never"}, None)]:
            with self.subTest(tag):
                if WINDOWS and windows_skip:
                    self.skipTest(windows_skip)
                before = connections_of(slapd.log())
                replies, diagnostics = run_host(config, [("alice", "alice-secret"), ("alice", "wrong")],
                                                environment=environment)
                if WINDOWS and "DIRBIND_STARTTLS" in (environment or {}):
                    # Refused at Init with one line that points to ldaps; no
                    # connection is made.
                    self.assertEqual(replies, ["ERR", "ERR"])
                    self.assertEqual(len(diagnostics), 1, diagnostics)
                    self.assertIn("DIRBIND_STARTTLS=1 cannot be used", diagnostics[0])
                    self.assertIn("ldaps://", diagnostics[0])
                    self.assertEqual(set(connections_of(slapd.log())) - set(before), set())
                    continue
                self.assertEqual((replies, diagnostics), (["OK", "ERR"], []))
                tries = 4 if tag.startswith("wrong name first") else 2
                binding = [text for text in new_connections(before, tries).values() if " BIND " in text]
                self.assertEqual(len(binding), 2)
                for text in binding:
                    self.assertIn("TLS established", text)
                    self.assertIn("BIND dn=\"uid=alice,ou=people,o=example\"", text)

    @unittest.skipIf(WINDOWS, WINE_TRUSTS_ANY)
    def test_certificates_that_do_not_verify_get_no_bind(self):
        loose = {"LDAPTLS_REQCERT": "never"}  # the plug-in demands a verified certificate all the same
        for tag, config, authority, environment in [
                ("ldaps, another authority", self.secure("127.0.0.1"), other_authority, loose),
                ("StartTLS, another authority", self.plain("127.0.0.1"), other_authority,
                 {"DIRBIND_STARTTLS": "1", **loose}),
                ("ldaps, wrong name", self.secure("127.0.0.2"), trusted, None),
                ("StartTLS, wrong name", self.plain("127.0.0.2"), trusted, {"DIRBIND_STARTTLS": "1"})]:
            with self.subTest(tag):
                before = connections_of(slapd.log())
                replies, diagnostics = run_host(config, [("alice", "alice-secret")] * 2, authority, environment)
                self.assertEqual(replies, ["ERR", "ERR"])
                # Reported once, not per request.
                self.assertEqual(len(diagnostics), 1, diagnostics)
                self.assertTrue(diagnostics[0].startswith(
                    "dirbind: no TLS session with the directory server, nothing was sent; "), diagnostics)
                fresh = new_connections(before, 2)
                self.assertEqual(len(fresh), 2)
                for text in fresh.values():
                    self.assertNotIn("BIND", text)


    def test_many_sessions(self):
        """TLS sessions on several threads at once, and no descriptor left
        behind by them, refused ones included."""
        requests = [("alice", "alice-secret", "OK"), ("carol", "alice-secret", "ERR")] * 100
        # Under Wine on one thread: see WINE_CROSSES_THREADS.
        replies, diagnostics = run_host(self.secure("127.0.0.1"), [(u, p) for u, p, _ in requests],
                                        threads=1 if WINDOWS else 8)
        self.assertEqual((replies, diagnostics), ([e for _, _, e in requests], []))
        for tag, config, environment in [
                ("ldaps", self.secure("127.0.0.1"), None),
                ("StartTLS", self.plain("127.0.0.1"), {"DIRBIND_STARTTLS": "1"}),
                ("wrong name", self.secure("127.0.0.2"), None)]:
            with self.subTest(tag):
                if WINDOWS and tag == "wrong name":
                    self.skipTest(WINE_TRUSTS_ANY)
                if WINDOWS and tag == "StartTLS":
                    self.skipTest(START_TLS_REFUSED)
                expected = "ERR" if tag == "wrong name" else "OK"
                result = subprocess.run(RUNNER + [HANDLE_PROBE, DIRBIND, config, "30", "alice", "alice-secret", expected,
                                         "alice", "wrong", "ERR"], capture_output=True, text=True, timeout=60,
                                        env=client_environment(trusted, environment))
                if result.returncode == 77:
                    self.skipTest(NO_HANDLE_COUNT)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class SearchThenBind(unittest.TestCase):
    FILTER = "(&(objectClass=inetOrgPerson)(uid=%s))"

    def search_environment(self, **extra):
        return {"DIRBIND_PEOPLE_BASE": "o=example", "DIRBIND_SEARCH_FILTER": self.FILTER, **extra}

    def check(self, cases, config=None, environment=None):
        replies, diagnostics = run_host(config or f"ldap://127.0.0.1:{slapd.port}",
                                        [(u, p) for _, u, p, _ in cases],
                                        environment=environment or self.search_environment())
        for (tag, _, _, expected), reply in zip(cases, replies):
            with self.subTest(tag):
                self.assertEqual(reply, expected)
        self.assertEqual(len(replies), len(cases))
        return diagnostics

    def test_people_under_two_units(self):
        diagnostics = self.check([
            ("under ou=people", "alice", "alice-secret", "OK"),
            ("under ou=staff", "carol", "carol-secret", "OK"),
            ("wrong password", "carol", "alice-secret", "ERR"),
            ("no such user", "nobody", "alice-secret", "ERR"),
            ("a DN that needs an escape", "dave", "dave-secret", "OK"),
            ("filter specials in a real name", "x(y)*z", "star-secret", "OK"),
            ("UTF-8 name", "j\u00f6rg", "joerg-secret", "OK"),
            ("two entries, first's password", "twin", "twin-people", "ERR"),
            ("two entries, second's password", "twin", "twin-staff", "ERR"),
            ("empty password", "alice", "", "ERR"),
        ])
        self.assertEqual(diagnostics, [])

    def test_a_name_cannot_widen_the_search(self):
        injections = ["al*", "alice)(|(uid=*)", "*"]
        # Put in unescaped, the first two would find exactly alice.
        for name in injections[:2]:
            raw = self.FILTER.replace("%s", name)
            found = subprocess.run(
                ["ldapsearch", "-x", "-LLL", "-H", slapd.url, "-b", "o=example", raw, "1.1"],
                capture_output=True, text=True, env={**os.environ, "LDAPNOINIT": "1"})
            self.assertEqual(re.findall(r"^dn: (.*)$", found.stdout, re.M), ["uid=alice,ou=people,o=example"])
        self.check([(f"injection {name}", name, "alice-secret", "ERR") for name in injections])

    def test_search_account(self):
        right = write_file("search-password", "searcher-secret\n")
        wrong = write_file("wrong-password", "not-the-secret\n")
        self.check([("right password", "alice", "alice-secret", "OK")],
                   environment=self.search_environment(DIRBIND_SEARCH_DN=SEARCH_DN,
                                                       DIRBIND_SEARCH_PASSWORD_FILE=right))
        before = connections_of(slapd.log())
        diagnostics = self.check([("wrong account password", "alice", "alice-secret", "ERR")] * 2,
                                 environment=self.search_environment(DIRBIND_SEARCH_DN=SEARCH_DN,
                                                                     DIRBIND_SEARCH_PASSWORD_FILE=wrong))
        # wldap32's text for the result is "Invalid Credentials".
        self.assertEqual([line.lower() for line in diagnostics],
                         ["dirbind: the search account's bind failed: invalid credentials"])
        for text in new_connections(before, 2).values():
            self.assertNotIn("SRCH", text)

    def test_search_over_tls(self):
        self.check([("ldaps", "carol", "carol-secret", "OK"), ("ldaps, wrong", "carol", "x", "ERR")],
                   config=f"ldaps://127.0.0.1:{slapd.tls_port}")


if __name__ == "__main__":
    PLUGIN_HOST, DIRBIND, HANDLE_PROBE = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]], verbosity=2)

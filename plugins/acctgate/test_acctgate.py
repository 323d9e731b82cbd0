#!/usr/bin/env python3
"""acctgate end to end on real PAM and NSS code: plugin_host loads the
plug-in in a child process whose PAM is pam_wrapper (pam_matrix over a test
password file) and whose NSS is nss_wrapper (test passwd and group files),
so nothing on the machine changes. A pam_exec module in front records which
PAM user and service each step used.

nss_wrapper's getgrouplist walks one group list shared by all threads, so it
gives wrong lists under concurrent calls. The concurrency test therefore
keeps pam_wrapper but uses the C library's own files back end, reading the
same test files bind-mounted over /etc/passwd, /etc/group and
/etc/nsswitch.conf in a private mount namespace (needs root; skipped
without).

usage: test_acctgate.py PLUGIN_HOST ACCTGATE_SO [SANITIZER_RUNTIME]
A sanitizer runtime given means the sanitizer build: it goes first in
LD_PRELOAD and pam_wrapper runs without deep binding."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import namespaces_usable, request_line  # noqa: E402

PLUGIN_HOST = ACCTGATE = SANITIZER_RUNTIME = None

LIB = "/usr/lib/x86_64-linux-gnu"
PAM_MATRIX = f"{LIB}/pam_wrapper/pam_matrix.so"
PAM_EXEC = "/lib/x86_64-linux-gnu/security/pam_exec.so"
PAM_DENY = "/lib/x86_64-linux-gnu/security/pam_deny.so"

LONG_USER = "u" * 255
TOO_LONG_USER = "u" * 256
LONG_GROUP = "g" * 255
TOO_LONG_GROUP = "g" * 256

# pam_matrix: user:password:service. Every user that a fault could let in
# has an entry, so only the plug-in's own refusal can give "ERR".
PASSDB = [
    ("alice", "alice pw"),
    ("bob", "bob-pw"),
    ("dave", "dave-pw"),
    ("DOM\\alice", "dom-pw"),
    ("\\alice", "root-pw"),
    ("A\\B\\C", "abc-pw"),
    ("DOM\\", "dom-pw"),
    (LONG_USER, "long-pw"),
    (TOO_LONG_USER, "long-pw"),
]

# nss_wrapper passwd: name, uid, primary gid.
PASSWD = [
    ("alice", 1001, 1001),
    ("bob", 1002, 2000),
    ("dave", 1004, 1004),
    ("DOM\\alice", 3001, 3001),
    ("\\alice", 3002, 3002),
    (".\\alice", 3003, 3003),
    ("A\\B\\C", 3004, 3004),
    ("DOM\\", 3005, 2000),
    (LONG_USER, 3006, 3006),
    (TOO_LONG_USER, 3007, 2000),
    ("proxy", 4242, 4242),  # the proxy's user, outside the group shadow
]

# nss_wrapper group: name, gid, members. proxyusers holds bare alice (as a
# supplementary member) and bob (by his primary group); domgate holds only
# names with a domain prefix.
GROUP = [
    ("alice", 1001, []),
    ("dave", 1004, []),
    ("proxyusers", 2000, ["alice", "A\\B\\C", LONG_USER]),
    ("domgate", 2100, ["DOM\\alice", "\\alice", ".\\alice"]),
    ("domusers", 3001, []),
    (LONG_GROUP, 2200, ["alice"]),
    (TOO_LONG_GROUP, 2201, ["alice"]),
]

# What Init reports for the groups of the table that admit nobody.
SET_UP_REPORTS = {
    "ProxyUsers": 'acctgate: group "ProxyUsers" does not exist; every user is refused\n',
    TOO_LONG_GROUP: "acctgate: the group name is longer than 255 bytes; every user is refused\n",
}


def write(path, text, mode=0o644):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def service_file(passdb, log_script=None, log=None, account_module=None):
    lines = []
    for step in ("auth", "account"):
        if log_script:
            lines.append(f"{step} optional {PAM_EXEC} quiet {log_script} {log}")
        module = account_module if step == "account" and account_module else f"{PAM_MATRIX} passdb={passdb}"
        lines.append(f"{step} required {module}")
    return "\n".join(lines) + "\n"


class Fixture:
    """Test PAM services and NSS files in a temporary folder."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="acctgate-")
        top = self.folder.name
        self.passdb = os.path.join(top, "passdb")
        self.log = os.path.join(top, "pam.log")
        self.passwd = os.path.join(top, "passwd")
        self.nsswitch = os.path.join(top, "nsswitch.conf")
        write(self.nsswitch, "passwd: files\ngroup: files\n")
        self.group = os.path.join(top, "group")
        log_script = os.path.join(top, "record.sh")
        write(self.passdb, "".join(f"{u}:{p}:acctgate\n" for u, p in PASSDB))
        write(self.passwd, "".join(f"{n}:x:{uid}:{gid}::/nonexistent:/bin/false\n" for n, uid, gid in PASSWD))
        write(self.group, "".join(f"{n}:x:{gid}:{','.join(m)}\n" for n, gid, m in GROUP))
        write(log_script, '#!/bin/sh\nprintf "%s %s %s\\n" "$PAM_SERVICE" "$PAM_TYPE" "$PAM_USER" >> "$1"\n', 0o755)
        other = f"auth required {PAM_DENY}\naccount required {PAM_DENY}\n"
        # Service folders: recorded, quiet (no recording, for speed), and one
        # whose account step refuses everybody. "other" denies, so a wrong
        # service name can never pass.
        self.services = {}
        for name, text in (
            ("recorded", service_file(self.passdb, log_script, self.log)),
            ("quiet", service_file(self.passdb)),
            ("account-refused", service_file(self.passdb, log_script, self.log, PAM_DENY)),
            ("missing", None),
            # pam_unix in the auth stack, directly and through an include.
            ("unix", f"auth required pam_unix.so\naccount required {PAM_DENY}\n"),
            ("unix-included", "@include common-auth\naccount required pam_unix.so\n"),
        ):
            folder = os.path.join(top, name)
            os.mkdir(folder)
            if text:
                write(os.path.join(folder, "acctgate"), text)
            write(os.path.join(folder, "other"), other)
            self.services[name] = folder
        write(os.path.join(self.services["unix-included"], "common-auth"),
              "# as Debian writes it\nauth [success=1 default=ignore] pam_unix.so nullok\n"
              f"auth requisite {PAM_DENY}\n")
        # The proxy's user must reach the test's files.
        os.chmod(top, 0o755)
        for folder in self.services.values():
            os.chmod(folder, 0o755)

    def environment(self, service, nss_wrapper):
        preload = [f"{LIB}/libpam_wrapper.so"]
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "PAM_WRAPPER": "1",
            "PAM_WRAPPER_SERVICE_DIR": self.services[service],
        }
        if nss_wrapper:
            preload.append(f"{LIB}/libnss_wrapper.so")
            env["NSS_WRAPPER_PASSWD"] = self.passwd
            env["NSS_WRAPPER_GROUP"] = self.group
        if SANITIZER_RUNTIME:
            preload.insert(0, SANITIZER_RUNTIME)
            env["PAM_WRAPPER_DISABLE_DEEPBIND"] = "1"
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "")
            env["UBSAN_OPTIONS"] = os.environ.get("UBSAN_OPTIONS", "print_stacktrace=1")
        env["LD_PRELOAD"] = ":".join(preload)
        return env

    def run(self, group, requests, service="recorded", threads=None, nss_wrapper=True, uid=None):
        """Runs plugin_host over (user, password) requests; returns the
        replies and the PAM steps recorded, as "service step user" lines.
        Without nss_wrapper the host runs in a mount namespace where the
        test files are the system's own. With uid, the host runs as that
        user and group, with no other groups."""
        write(self.log, "")
        stdin = "".join(request_line(u, p) + "\n" for u, p in requests)
        command = [PLUGIN_HOST] + (["--threads", str(threads)] if threads else []) + [ACCTGATE, group]
        env = self.environment(service, nss_wrapper)
        if not nss_wrapper:
            # The preloads reach only plugin_host: env sets them as it
            # execs it, so no shim in between loads pam_wrapper.
            command = ["unshare", "--mount", "sh", "-c", MOUNT_AND_RUN, "sh", self.passwd, self.group,
                       self.nsswitch, "env"] + [f"{k}={v}" for k, v in env.items()] + command
            env = {"PATH": env["PATH"]}
        elif uid is not None:
            # setpriv and env each exec the next; only plugin_host gets the preloads.
            command = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "env"] + \
                [f"{k}={v}" for k, v in env.items()] + command
            env = {"PATH": env["PATH"]}
        child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True, env=env)
        out, err = child.communicate(stdin, timeout=120)
        # A host that died (a sanitizer report ends it at once) leaves its
        # pam_wrapper folder: tidy it away, then report.
        leftovers = pam_wrapper_folders_of(child.pid)
        for folder in leftovers:
            shutil.rmtree(folder, ignore_errors=True)
        if child.returncode != 0:
            raise AssertionError(f"plugin_host exited {child.returncode}: {err}")
        if leftovers:
            raise AssertionError(f"pam_wrapper left {leftovers} behind")
        with open(self.log) as f:
            steps = f.read().splitlines()
        self.stderr = err
        return out.splitlines(), steps


# Runs "$@" after putting the test files in place of the system's; unshare,
# sh and env each exec the next, so plugin_host keeps the process id.
MOUNT_AND_RUN = ('mount --make-rprivate / && mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/group'
                 ' && mount --bind "$3" /etc/nsswitch.conf && shift 3 && exec "$@"')


def pam_wrapper_folders_of(pid):
    """The /tmp/pam.? folders that process pid made and did not remove."""
    found = []
    for pid_file in glob.glob("/tmp/pam.?/pid"):
        try:
            with open(pid_file) as f:
                if f.read().strip() == str(pid):
                    found.append(os.path.dirname(pid_file))
        except OSError:
            pass
    return found


def logon(user):
    return [f"acctgate auth {user}", f"acctgate account {user}"]


class AcctgateOnPamAndNss(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixture = Fixture()

    @classmethod
    def tearDownClass(cls):
        cls.fixture.folder.cleanup()

    def test_replies_and_what_reaches_pam(self):
        # tag, required_group, user string, password, reply, PAM steps.
        cases = [
            ("member through a supplementary group", "proxyusers", "alice", "alice pw", "OK", logon("alice")),
            ("member through the primary group", "proxyusers", "bob", "bob-pw", "OK", logon("bob")),
            ("wrong password", "proxyusers", "alice", "bob-pw", "ERR", ["acctgate auth alice"]),
            ("right password, not a member", "proxyusers", "dave", "dave-pw", "ERR", logon("dave")),
            ("group differs only in letter case", "ProxyUsers", "alice", "alice pw", "ERR", logon("alice")),
            ("empty user", "proxyusers", "", "alice pw", "ERR", []),
            ("empty password", "proxyusers", "alice", "", "ERR", []),
            ("DOM\\alice logs on as DOM\\alice", "domgate", "DOM\\alice", "dom-pw", "OK", logon("DOM\\alice")),
            ("DOM\\alice is not bare alice to PAM", "domgate", "DOM\\alice", "alice pw", "ERR",
             ["acctgate auth DOM\\alice"]),
            ("DOM\\alice has its own groups", "proxyusers", "DOM\\alice", "dom-pw", "ERR", logon("DOM\\alice")),
            ("A\\B\\C", "proxyusers", "A\\B\\C", "abc-pw", "OK", logon("A\\B\\C")),
            ("empty domain", "domgate", "\\alice", "root-pw", "OK", logon("\\alice")),
            ("local domain: bare name to PAM and NSS", "proxyusers", ".\\alice", "alice pw", "OK",
             logon("alice")),
            ("local domain: not the groups of an NSS user named .\\alice", "domgate", ".\\alice", "alice pw",
             "ERR", logon("alice")),
            ("ends in its only backslash", "proxyusers", "DOM\\", "dom-pw", "ERR", []),
            ("user string of 255 bytes", "proxyusers", LONG_USER, "long-pw", "OK", logon(LONG_USER)),
            ("user string of 256 bytes", "proxyusers", TOO_LONG_USER, "long-pw", "ERR", []),
            ("group name of 255 bytes", LONG_GROUP, "alice", "alice pw", "OK", logon("alice")),
            ("group name of 256 bytes", TOO_LONG_GROUP, "alice", "alice pw", "ERR", []),
        ]
        for tag, group, user, password, reply, steps in cases:
            with self.subTest(tag):
                replies, recorded = self.fixture.run(group, [(user, password)])
                self.assertEqual(replies, [reply])
                self.assertEqual(recorded, steps)
                # Only a group that cannot admit anybody is reported.
                self.assertEqual(self.fixture.stderr, SET_UP_REPORTS.get(group, ""))

    def test_account_step_refusal_is_a_refusal(self):
        replies, recorded = self.fixture.run("proxyusers", [("alice", "alice pw")], service="account-refused")
        self.assertEqual(replies, ["ERR"])
        self.assertEqual(recorded, logon("alice"))

    def test_set_up_problems_reported_once_at_init(self):
        service_line = ('acctgate: PAM service "acctgate" does not exist (no %s/acctgate); '
                        'PAM checks users with its "other" service instead\n' % self.fixture.services["missing"])
        group_line = 'acctgate: group "nosuchgroup" does not exist; every user is refused\n'
        three = [("alice", "alice pw")] * 3
        cases = [
            ("no PAM service: the denying other service decides", "proxyusers", "missing", service_line),
            ("group unknown to NSS", "nosuchgroup", "quiet", group_line),
        ]
        for tag, group, service, lines in cases:
            with self.subTest(tag):
                replies, _ = self.fixture.run(group, three, service=service)
                self.assertEqual(replies, ["ERR"] * 3)
                self.assertEqual(self.fixture.stderr, lines)

    def test_unreadable_shadow_is_said_once_at_init(self):
        """pam_unix needs /etc/shadow; a proxy's user outside the group
        shadow cannot read it (the real file, as the real user would), so
        only its own password could be checked: Init says so."""
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root to run the host as another user")
        if not os.path.exists("/etc/shadow"):
            self.skipTest("no /etc/shadow on this machine")
        line = ('acctgate: PAM checks passwords with pam_unix, which cannot read /etc/shadow as the proxy\'s '
                'user "proxy"; only that user\'s own password can be checked and every other user is refused; '
                'add "proxy" to the group shadow (adduser proxy shadow) and restart the proxy\n')
        cases = [  # tag, service folder, run as, lines
            ("pam_unix, the proxy's user", "unix", 4242, line),
            ("pam_unix through an include", "unix-included", 4242, line),
            ("pam_unix, a user who reads /etc/shadow", "unix", None, ""),
            ("no pam_unix in the auth stack", "quiet", 4242, ""),
        ]
        for tag, service, uid, expected in cases:
            with self.subTest(tag):
                replies, _ = self.fixture.run("proxyusers", [], service=service, uid=uid)
                self.assertEqual(replies, [])
                self.assertEqual(self.fixture.stderr, expected)

    def test_eight_threads_every_reply_right(self):
        if not namespaces_usable():
            self.skipTest("needs root and mount namespaces for the C library's own NSS files")
        mix = [
            (("alice", "alice pw"), "OK"),
            (("bob", "bob-pw"), "OK"),
            (("alice", "wrong"), "ERR"),
            (("dave", "dave-pw"), "ERR"),
            (("A\\B\\C", "abc-pw"), "OK"),
            (("DOM\\alice", "dom-pw"), "ERR"),
            (("DOM\\", "dom-pw"), "ERR"),
        ]
        rows = [mix[i % len(mix)] for i in range(8 * 500)]
        replies, _ = self.fixture.run("proxyusers", [r for r, _ in rows], service="quiet", threads=8,
                                      nss_wrapper=False)
        self.assertEqual(len(replies), len(rows))
        wrong = [(i, rows[i][0][0], got) for i, got in enumerate(replies) if got != rows[i][1]]
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    PLUGIN_HOST, ACCTGATE = sys.argv[1], sys.argv[2]
    SANITIZER_RUNTIME = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    unittest.main(argv=sys.argv[:1], verbosity=2)

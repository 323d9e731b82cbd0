#!/usr/bin/env python3
"""Drives passfold through plugin_host with password files whose hashes were
made by the system's crypt, htpasswd and mkpasswd, and reads the lines it
writes on standard error about its file.
Usage: test_passfold.py PLUGIN_HOST PASSFOLD_SO [HASH_CHECK], the last the
build's back end for other hash forms: "apr" (the default) or "password_forms".
With TARGET_RUNNER set (for the Windows build: wine_run.sh), plugin_host
runs under it."""
import os
import re
import subprocess
import sys
import tempfile
import unittest
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import RUNNER, WINDOWS  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import crypt

HOST = PLUGIN = HASH_CHECK = None


def log_text(stderr):
    """The plug-in's log lines as text. On Windows the host's standard error
    is a text-mode stream, which ends each line with a carriage return and a
    line feed, as a Windows log should."""
    return stderr.decode().replace("\r\n", "\n")


def system_hash(password, salt):
    result = crypt.crypt(password, salt)
    assert result is not None and len(result) == 13, (password, salt)
    return result


class Passfold(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "passwd")

    def tearDown(self):
        self.folder.cleanup()

    def write(self, text, modified=None):
        with open(self.path, "w", newline="") as f:
            f.write(text)
        if modified is not None:
            os.utime(self.path, (modified, modified))

    def run_host(self, stdin, config=None):
        result = subprocess.run(RUNNER + [HOST, PLUGIN, config or self.path], input=stdin,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode(), log_text(result.stderr)

    def test_requests_against_a_file(self):
        self.write("# users of the proxy\n"
                   f"alice:{system_hash('wonderland', 'a7')}:1001\n"
                   f"bob smith:{system_hash('pass word', 'Zq')}\r\n"
                   f"carol:{system_hash('12345678', '..')}\n"
                   f"dave:{system_hash('', '/.')}\n"
                   f" eve:{system_hash('indented', 'eV')}\n")
        rows = [  # (tag, request line, reply)
            ("right password", "alice wonderland", "OK"),
            ("wrong password", "alice wonderLand", "ERR"),
            ("unknown user", "mallory wonderland", "ERR"),
            ("letter case of the name counts", "Alice wonderland", "ERR"),
            ("blank in name and password, CRLF line", "bob%20smith pass word", "OK"),
            ("only eight characters count", "carol 123456789abc", "OK"),
            ("seven characters are not eight", "carol 1234567", "ERR"),
            ("empty password", "dave", "OK"),
            ("indented line ignored", "%20eve indented", "ERR"),
            ("nor read without its indent", "eve indented", "ERR"),
        ]
        status, out, err = self.run_host("".join(line + "\n" for _, line, _ in rows).encode())
        self.assertEqual((status, err), (0, ""))
        for (tag, line, reply), got in zip(rows, out.split("\n")):
            with self.subTest(tag):
                self.assertEqual(got, reply, line)
        self.assertEqual(len(out.split("\n")), len(rows) + 1)

    def test_file_in_a_folder_named_in_another_script(self):
        # The name comes in UTF-8, with a blank; on Windows it reaches the
        # file through the wide calls.
        folder = os.path.join(self.folder.name, "dir \u65e5\u672c")
        os.makedirs(folder)
        self.path = os.path.join(folder, "p")
        self.write(f"alice:{system_hash('wonderland', 'a7')}\n")
        status, out, err = self.run_host(b"alice wonderland\nalice wonderLand\n")
        self.assertEqual((status, out, err), (0, "OK\nERR\n", ""))

    def test_file_changes_while_the_host_runs(self):
        self.write(f"alice:{system_hash('first', 'ab')}\n", 1700000000)
        host = subprocess.Popen(RUNNER + [HOST, PLUGIN, self.path], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def ask(line):
            host.stdin.write(line + "\n")
            host.stdin.flush()
            return host.stdout.readline().rstrip("\n")

        try:
            self.assertEqual(ask("alice first"), "OK")
            # Rewritten in place, same size and second: POSIX's time of the
            # status change tells; Windows keeps no such time, so there it
            # is not seen until the time differs.
            self.write(f"alice:{system_hash('second', 'cd')}\n", 1700000000)
            self.assertEqual(ask("alice second"), "ERR" if WINDOWS else "OK")
            os.utime(self.path, (1700000005, 1700000005))
            self.assertEqual(ask("alice second"), "OK")
            self.assertEqual(ask("alice first"), "ERR")
            # A new file renamed over it with the same size and time, as tar,
            # cp -p or rsync -t leave it: another file, so loaded.
            fresh = self.path + ".new"
            with open(fresh, "w", newline="") as f:
                f.write(f"alice:{system_hash('renamed', 'gh')}\n")
            os.utime(fresh, (1700000005, 1700000005))
            os.replace(fresh, self.path)
            self.assertEqual(ask("alice renamed"), "OK")
            self.assertEqual(ask("alice second"), "ERR")
            # An older copy put back is loaded too.
            self.write(f"alice:{system_hash('first', 'ab')}\n", 1600000000)
            self.assertEqual(ask("alice first"), "OK")
            # Rewritten within the same second, but longer: seen.
            self.write(f"alice:{system_hash('third', 'ef')}\n\n", 1600000000)
            self.assertEqual(ask("alice third"), "OK")
            # Gone: the last users stay in force, and the log says so once.
            os.unlink(self.path)
            self.assertEqual(ask("alice third"), "OK")
            self.assertEqual(ask("alice third"), "OK")
        finally:
            out, err = host.communicate(timeout=60)
        self.assertEqual((host.returncode, out), (0, ""))
        self.assertEqual(err, f"passfold: cannot find password file {self.path}: (2) No such file or "
                              "directory; the users of the last load stay in force\n")

    def test_missing_file_refuses_everyone_and_is_said_once(self):
        absent = os.path.join(self.folder.name, "absent")
        status, out, err = self.run_host(b"alice first\n\nbob\n", config=absent)
        self.assertEqual((status, out), (0, "ERR\nERR\nERR\n"))
        self.assertEqual(err, f"passfold: cannot find password file {absent}: (2) No such file or "
                              "directory; every user is refused\n")

    def test_lines_it_cannot_use_are_counted_never_shown(self):
        secret = "s3cr3t-Field"
        self.write(f"alice:{system_hash('right', 'ab')}\n"
                   f"{secret}\n"
                   f"{secret}:\n"
                   "bob:" + "x" * 8200 + "\n"
                   f"carol:{secret}\n"
                   f"dave:{system_hash('right', 'cd')} \n"
                   "# a comment, an empty line and an indented one are meant\n\n"
                   f" erin:{system_hash('right', 'ef')}\n")
        status, out, err = self.run_host(b"alice right\nalice right\ncarol s3cr3t-Field\n")
        self.assertEqual((status, out), (0, "OK\nOK\nERR\n"))
        self.assertNotIn(secret, err)
        self.assertEqual(err, f"passfold: password file {self.path}: ignored 2 lines without a hash, "
                              "1 line longer than 8191 characters, 2 lines with a hash in a form this "
                              "build does not read\n"
                              f"passfold: password file {self.path}: refused 2 users whose hash has no form "
                              "this build knows\n"
                              f"passfold: password file {self.path}: 2 of 3 users have a hash of another "
                              "form or cost than the commonest (traditional crypt, which an unknown name is "
                              "checked against); the time of a refusal can tell those users apart\n")

    def test_file_that_cannot_be_read_is_said_once_per_change(self):
        os.mkdir(self.path)
        os.utime(self.path, (1700000000, 1700000000))
        host = subprocess.Popen(RUNNER + [HOST, PLUGIN, self.path], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            host.stdin.write("alice right\nalice right\n")
            host.stdin.flush()
            self.assertEqual([host.stdout.readline(), host.stdout.readline()], ["ERR\n", "ERR\n"])
            os.rmdir(self.path)
            self.write(f"alice:{system_hash('right', 'ab')}\n")
            host.stdin.write("alice right\n")
            host.stdin.flush()
            self.assertEqual(host.stdout.readline(), "OK\n")
        finally:
            out, err = host.communicate(timeout=60)
        self.assertEqual(err, f"passfold: cannot read password file {self.path}: not a regular file; "
                              "every user is refused until it changes\n")

    @unittest.skipIf(WINDOWS, "a FIFO and /dev/zero are POSIX files")
    def test_fifo_and_device_are_refused_at_once(self):
        """A FIFO without a writer held every request, /dev/zero took seconds
        and gigabytes: both are refused unread, with the line."""
        fifo = os.path.join(self.folder.name, "fifo")
        os.mkfifo(fifo)
        for path in [fifo, "/dev/zero"]:
            with self.subTest(path):
                status, out, err = self.run_host(b"alice right\nalice right\n", config=path)
                self.assertEqual((status, out), (0, "ERR\nERR\n"))
                self.assertEqual(err, f"passfold: cannot read password file {path}: not a regular file; "
                                      "every user is refused until it changes\n")

    def test_more_than_one_form_or_cost_is_said_once(self):
        """The dummy hash is the commonest (form, cost); the users of other
        ones are counted in a line of their own, said once per load."""
        des = [system_hash("right", salt) for salt in ("ab", "cd", "ef")]
        md5 = "$apr1$abcdefgh$" + "h" * 22
        uniform = "".join(f"u{n}:{h}\n" for n, h in enumerate(des))
        self.write(uniform, modified=1700000000)
        host = subprocess.Popen(RUNNER + [HOST, PLUGIN, self.path], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            def ask():
                host.stdin.write("u0 right\nnobody right\n")
                host.stdin.flush()
                return [host.stdout.readline(), host.stdout.readline()]
            self.assertEqual(ask(), ["OK\n", "ERR\n"])
            self.write(uniform + f"mixed:{md5}\n", modified=1700000001)
            self.assertEqual(ask(), ["OK\n", "ERR\n"])
            self.assertEqual(ask(), ["OK\n", "ERR\n"])
            self.write(uniform, modified=1700000002)
            self.assertEqual(ask(), ["OK\n", "ERR\n"])
        finally:
            out, err = host.communicate(timeout=60)
        # Both back ends read "$apr1$".
        self.assertEqual(err.replace("\r\n", "\n"), f"passfold: password file {self.path}: 1 of 4 users have a hash of "
                                        "another form or cost than the commonest (traditional crypt, which an "
                                        "unknown name is checked against); the time of a refusal can tell those "
                                        "users apart\n")


def readme_recipe():
    """The lines of the README's recipe for changing the file safely: the
    first indented block under its heading."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")) as f:
        text = f.read()
    section = text[text.index("### Changing the file safely"):]
    lines = []
    for line in section.splitlines()[1:]:
        if line.startswith("    "):
            lines.append(line[4:])
        elif lines:
            break
    return lines


class ChangeRecipe(unittest.TestCase):
    """The README's recipe, run as written (the path of the file the only
    change) as root on a file of another owner and group, mode 0640: the
    new file keeps them, so the proxy's user still reads it."""

    @unittest.skipIf(WINDOWS, "the recipe is for the Linux tools")
    def test_recipe_keeps_owner_group_and_mode(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give the file another owner, as the proxy's file has")
        recipe = readme_recipe()
        self.assertEqual(len(recipe), 3, recipe)
        # The manual gives the same recipe.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "passfold.8.in")) as f:
            manual = f.read().replace("\\-", "-")
        for line in recipe:
            self.assertIn(line + "\n", manual)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "passwd")
            with open(path, "w") as f:
                f.write(f"alice:{system_hash('wonderland', 'a7')}\n")
            os.chown(path, 4242, 4343)
            os.chmod(path, 0o640)
            script = "\n".join(recipe).replace("/etc/proxy/passwd", path)
            # htpasswd reads the new password twice from standard input when
            # there is no terminal.
            subprocess.run(["setsid", "sh", "-e", "-c", script], input="carol-pw\ncarol-pw\n", text=True,
                           check=True, capture_output=True, timeout=60)
            status = os.stat(path)
            self.assertEqual((status.st_uid, status.st_gid, status.st_mode & 0o7777), (4242, 4343, 0o640))
            self.assertEqual(sorted(os.listdir(folder)), ["passwd"])
            result = subprocess.run([HOST, PLUGIN, path], input=b"alice wonderland\ncarol carol-pw\n",
                                    capture_output=True, timeout=60)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"OK\nOK\n", b""))


def made_lines(user, password):
    """The password lines of the tools administrators use, by tag: each
    user's line, its hash the tool's output for password."""
    def run(*command):
        return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()
    lines = {}
    for option, tag in (("-m", "htpasswd MD5"), ("-B", "htpasswd bcrypt"), ("-s", "htpasswd SHA-1"),
                        ("-d", "htpasswd crypt")):
        lines[tag] = run("htpasswd", "-nb", option, user, password)
    for method in ("sha512crypt", "yescrypt", "descrypt"):
        lines["mkpasswd " + method] = user + ":" + run("mkpasswd", "-m", method, password)
    return lines


class HashForms(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "passwd")

    def tearDown(self):
        self.folder.cleanup()

    def test_lines_made_by_htpasswd_and_mkpasswd(self):
        lines = made_lines("user", "Pass8chr")
        traditional = {tag for tag, line in lines.items() if len(line.split(":")[1]) == 13}
        self.assertEqual(traditional, {"htpasswd crypt", "mkpasswd descrypt"})
        rows = []   # (tag, name, password, reply)
        text = ""
        for n, (tag, line) in enumerate(sorted(lines.items())):
            name, stored = line.split(":", 1)
            good = HASH_CHECK == "apr" or tag in traditional or (HASH_CHECK == "password_forms" and "yescrypt" not in tag)
            text += f"u{n}:{stored}\n"
            # A hash cut short and one with a changed character: both refused.
            text += f"cut{n}:{stored[:len(stored) * 2 // 3]}\n"
            changed = stored[:-3] + ("A" if stored[-3] != "A" else "B") + stored[-2:]
            text += f"changed{n}:{changed}\n"
            rows += [(tag, f"u{n}", "Pass8chr", "OK" if good else "ERR"),
                     (tag + ", wrong password", f"u{n}", "Pass8chs", "ERR"),
                     (tag + ", cut short", f"cut{n}", "Pass8chr", "ERR"),
                     (tag + ", changed", f"changed{n}", "Pass8chr", "ERR")]
        # Malformed settings of each scheme.
        for n, stored in enumerate(["$apr1$", "$apr1$abc", "$2y$05$", "$2y$99$" + "a" * 53, "{SHA}",
                                    "{SHA}!!", "$6$", "$6$rounds=1$", "$y$", "$y$j9T$", "$", "{"]):
            text += f"bad{n}:{stored}\n"
            rows.append((f"malformed {stored}", f"bad{n}", "Pass8chr", "ERR"))
        with open(self.path, "w") as f:
            f.write(text)
        request = "".join(f"{name} {password}\n" for _, name, password, _ in rows)
        result = subprocess.run(RUNNER + [HOST, PLUGIN, self.path], input=request.encode(),
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        replies = result.stdout.decode().split("\n")
        self.assertEqual(len(replies), len(rows) + 1)
        for (tag, name, password, reply), got in zip(rows, replies):
            with self.subTest(tag):
                self.assertEqual(got, reply, f"{name} {password}")
        err = log_text(result.stderr)
        # Only the hashes of a form no check of the build reads: the two
        # cut traditional ones and the lone "{"; with our own forms also the
        # lone "$" and every yescrypt one. Each form has a line of its own.
        unread, forms, formless = (3, [], 3) if HASH_CHECK == "apr" else (9, [("$y$", 5)], 4)
        self.assertEqual(re.findall(r"(\d+) lines? with a hash in a form", err), [str(unread)], err)
        lines = [f"passfold: password file {self.path}: refused {count} users whose hash has the form {form}, "
                 "which this build does not read" for form, count in forms]
        lines.append(f"passfold: password file {self.path}: refused {formless} users whose hash has no form this "
                     "build knows")
        self.assertEqual(sorted(line for line in err.splitlines() if "whose hash" in line), sorted(lines))

    def test_each_unread_form_is_said_once(self):
        """A line per form no check reads, said again only when its count
        changes, never with more of a hash than its tag."""
        traditional = system_hash("right", "ab")
        uniform = f"alice:{traditional}\nbob:$y$j9T$secretsalt$secrethash\ncarol:{{SSHA}}secret\n"
        with open(self.path, "w") as f:
            f.write(uniform)
        os.utime(self.path, (1700000000, 1700000000))
        host = subprocess.Popen(RUNNER + [HOST, PLUGIN, self.path], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            def ask():
                host.stdin.write(b"alice right\n")
                host.stdin.flush()
                return host.stdout.readline()
            self.assertIn(ask(), (b"OK\n", b"OK\r\n"))
            with open(self.path, "a") as f:
                f.write("dave:{SSHA}other\n")
            os.utime(self.path, (1700000001, 1700000001))
            self.assertIn(ask(), (b"OK\n", b"OK\r\n"))
            self.assertIn(ask(), (b"OK\n", b"OK\r\n"))
        finally:
            out, err = host.communicate(timeout=60)
        err = log_text(err)
        self.assertNotIn("secret", err)
        said = [line.split(": ", 2)[2] for line in err.splitlines() if "whose hash" in line]
        ssha = ["refused 1 user whose hash has the form {SSHA}, which this build does not read",
                "refused 2 users whose hash has the form {SSHA}, which this build does not read"]
        yescrypt = ["refused 1 user whose hash has the form $y$, which this build does not read"]
        self.assertEqual(said, yescrypt + ssha if HASH_CHECK == "password_forms" else ssha)


if __name__ == "__main__":
    HOST, PLUGIN = sys.argv[1], sys.argv[2]
    HASH_CHECK = sys.argv[3] if len(sys.argv) > 3 else "apr"
    unittest.main(argv=sys.argv[:1], verbosity=2)

"""A throwaway slapd for the integration tests: its own configuration and
database in a temporary folder, listening on 127.0.0.1 on a free port,
stopped by its process id. Also a few helpers shared by the test files."""
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import free_port  # noqa: E402,F401

SUFFIX = "o=example"
ROOT_DN = "cn=admin," + SUFFIX
SCHEMAS = ("core", "cosine", "inetorgperson")


def client_environment(extra=None):
    """The environment of every LDAP client we start: no ldap.conf or
    ~/.ldaprc may change what the test sees."""
    env = dict(os.environ)
    env["LDAPNOINIT"] = "1"
    env.pop("DIRBIND_PEOPLE_BASE", None)
    if extra:
        env.update(extra)
    return env


def _stop_with_parent():
    """In the child before exec: slapd gets SIGTERM if the test process dies
    without its clean-up (killed at a time limit, say)."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def ldif_escape_dn_value(value):
    """A uid value written into an LDIF dn line (for our fixture names only)."""
    out = ""
    for i, c in enumerate(value):
        if c in '",+;<>\\' or (i == 0 and c in " #") or (i == len(value) - 1 and c == " "):
            out += "\\" + c
        else:
            out += c
    return out


class Slapd:
    """Use as a context manager; slapd is stopped on every way out."""

    def __init__(self, tls=None):
        """tls: (authority, certificate, key) file paths, to serve StartTLS
        and ldaps as well, on 127.0.0.1 and 127.0.0.2."""
        self.folder = tempfile.mkdtemp(prefix="dirbind-slapd-")
        self.rootpw = secrets.token_hex(8)
        self.process = None
        self.port = None
        self.tls = tls
        self.tls_port = None
        self.log_path = os.path.join(self.folder, "slapd.log")

    @property
    def url(self):
        return f"ldap://127.0.0.1:{self.port}/"

    def listen_urls(self):
        urls = [self.url]
        if self.tls:
            urls += [f"ldap://127.0.0.2:{self.port}/", f"ldaps://127.0.0.1:{self.tls_port}/",
                     f"ldaps://127.0.0.2:{self.tls_port}/"]
        return " ".join(urls)

    def __enter__(self):
        try:
            self._start()
            self.add(f"dn: {SUFFIX}\nobjectClass: organization\no: example\n")
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _write_configuration(self):
        os.makedirs(os.path.join(self.folder, "db"), exist_ok=True)
        lines = [f"include /etc/ldap/schema/{name}.schema" for name in SCHEMAS]
        lines += [
            f"pidfile {self.folder}/slapd.pid",
            f"argsfile {self.folder}/slapd.args",
        ]
        if self.tls:
            lines += [f"TLSCACertificateFile {self.tls[0]}", f"TLSCertificateFile {self.tls[1]}",
                      f"TLSCertificateKeyFile {self.tls[2]}"]
        lines += [
            "modulepath /usr/lib/ldap",
            "moduleload back_mdb",
            "database mdb",
            "maxsize 16777216",
            f'suffix "{SUFFIX}"',
            f'rootdn "{ROOT_DN}"',
            f"rootpw {self.rootpw}",
            f"directory {self.folder}/db",
            "access to attrs=userPassword by anonymous auth by * none",
            "access to * by * read",
        ]
        path = os.path.join(self.folder, "slapd.conf")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def _start(self):
        conf = self._write_configuration()
        # Another process may take the free port before slapd binds it: try again.
        for _ in range(5):
            self.port = free_port()
            self.tls_port = free_port() if self.tls else None
            log = open(self.log_path, "w")
            self.process = subprocess.Popen(
                ["slapd", "-d", "256", "-f", conf, "-h", self.listen_urls()],
                stdout=log, stderr=subprocess.STDOUT, env=client_environment(),
                preexec_fn=_stop_with_parent)
            log.close()
            if self._wait_until_answering():
                return
            self.stop()
        raise RuntimeError("slapd did not start; log:\n" + self.log())

    def _wait_until_answering(self):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            probe = subprocess.run(["ldapwhoami", "-x", "-H", self.url],
                                   capture_output=True, env=client_environment())
            if probe.returncode == 0:
                return True
            time.sleep(0.02)
        return False

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def accepted_connections(self):
        """How many connections slapd has accepted so far, by its log."""
        return self.log().count(" ACCEPT from ")

    def add(self, ldif):
        result = subprocess.run(
            ["ldapadd", "-x", "-H", self.url, "-D", ROOT_DN, "-w", self.rootpw],
            input=ldif, capture_output=True, text=True, env=client_environment())
        if result.returncode != 0:
            raise RuntimeError(f"ldapadd failed: {result.stderr}")

    def add_people(self, base, people):
        """Adds the organisational unit base (under the suffix) and one
        inetOrgPerson per (uid, password)."""
        unit = base.split(",")[0].split("=")[1]
        ldif = f"dn: {base}\nobjectClass: organizationalUnit\nou: {unit}\n\n"
        for uid, password in people:
            ldif += (f"dn: uid={ldif_escape_dn_value(uid)},{base}\n"
                     "objectClass: inetOrgPerson\n"
                     f"uid: {uid}\ncn: {uid}\nsn: {uid}\nuserPassword: {password}\n\n")
        self.add(ldif)

    def stop(self):
        if self.process is not None:
            if self.process.poll() is None:
                os.kill(self.process.pid, signal.SIGTERM)
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.kill(self.process.pid, signal.SIGKILL)
                    self.process.wait()
            self.process = None

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def _ber_element(data, offset):
    """(tag, content, next offset) of the BER element at offset, or None
    while the data is still incomplete."""
    if offset + 2 > len(data):
        return None
    tag, length = data[offset], data[offset + 1]
    offset += 2
    if length & 0x80:
        count = length & 0x7F
        if offset + count > len(data):
            return None
        length = int.from_bytes(data[offset:offset + count], "big")
        offset += count
    if offset + length > len(data):
        return None
    return tag, data[offset:offset + length], offset + length


def decode_bind_request(data):
    """(protocol version, bind DN text) of an LDAP simple bind request, or
    None while incomplete or when it is no bind request."""
    message = _ber_element(data, 0)
    if message is None or message[0] != 0x30:
        return None
    body = message[1]
    message_id = _ber_element(body, 0)
    request = message_id and _ber_element(body, message_id[2])
    if not request or request[0] != 0x60:  # [APPLICATION 0] BindRequest
        return None
    version = _ber_element(request[1], 0)
    name = version and _ber_element(request[1], version[2])
    if not name:
        return None
    return int.from_bytes(version[1], "big"), name[1].decode("utf-8", "replace")


class _LoopbackListener:
    """A listener on 127.0.0.1 on a free port, accepting on a thread of
    its own while the `with` block runs; each connection goes to
    self._take(conn). Closing it ends the thread."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.listener.close()
        return False

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self._take(conn)


class BindRecorder(_LoopbackListener):
    """A listener on 127.0.0.1 that counts the connections it accepts and
    records the bind request of each, then drops the connection (so the
    client sees a failed bind)."""

    def __init__(self):
        super().__init__()
        self.connections = 0
        self.binds = []
        self.lock = threading.Lock()

    def _take(self, conn):
        with conn, self.lock:
            self.connections += 1
            conn.settimeout(5)
            data = b""
            bind = None
            while bind is None:
                try:
                    chunk = conn.recv(4096)
                except OSError:
                    break
                if not chunk:
                    break
                data += chunk
                bind = decode_bind_request(data)
            if bind is not None:
                self.binds.append(bind)

    def seen(self):
        """(connections, binds) so far, after the client has finished."""
        with self.lock:
            return self.connections, list(self.binds)


class SilentListener(_LoopbackListener):
    """A listener on 127.0.0.1 that accepts every connection and never
    sends a byte; the connections stay open until the listener is closed."""

    def __init__(self):
        super().__init__()
        self.held = []

    def __exit__(self, *exc):
        super().__exit__(*exc)
        for conn in self.held:
            conn.close()
        return False

    def _take(self, conn):
        self.held.append(conn)


def _ber(tag, content):
    """One BER element: tag, definite length, content."""
    length = len(content)
    if length < 0x80:
        return bytes([tag, length]) + content
    size = (length.bit_length() + 7) // 8
    return bytes([tag, 0x80 | size]) + length.to_bytes(size, "big") + content


def _ldap_result(tag, code=0):
    """An LDAPResult of the given application tag: the code, an empty
    matched DN and an empty message."""
    return _ber(tag, _ber(0x0A, bytes([code])) + _ber(0x04, b"") + _ber(0x04, b""))


class ScriptedDirectory(_LoopbackListener):
    """A listener on 127.0.0.1 that speaks just enough LDAP for dirbind, in
    the mode its `mode` names at the moment a request arrives:
      "answer"      every bind succeeds, and a base search of uid=NAME,...
                    gives that entry with uid NAME;
      "gone_after_bind"  a bind succeeds, then the connection is closed at
                    the next request, as by a server that died in between;
      "hang_up"     every connection is closed as soon as it is taken.
    Each connection is served on a thread of its own."""

    def __init__(self, mode="answer"):
        super().__init__()
        self.mode = mode

    def _take(self, conn):
        threading.Thread(target=self._converse, args=(conn,), daemon=True).start()

    def _converse(self, conn):
        with conn:
            if self.mode == "hang_up":
                return
            conn.settimeout(10)
            data = b""
            bound = False
            while True:
                message = _ber_element(data, 0)
                if message is None:
                    try:
                        chunk = conn.recv(4096)
                    except OSError:
                        return
                    if not chunk:
                        return
                    data += chunk
                    continue
                data = data[message[2]:]
                message_id = _ber_element(message[1], 0)
                request = message_id and _ber_element(message[1], message_id[2])
                if not request:
                    return
                if bound and self.mode == "gone_after_bind":
                    return
                reply = b""
                if request[0] == 0x60:  # BindRequest
                    bound = True
                    reply = _ldap_result(0x61)
                elif request[0] == 0x63:  # SearchRequest: its base comes first
                    base = _ber_element(request[1], 0)[1].decode()
                    if base.startswith("uid="):
                        name = base[4:].split(",")[0].encode()
                        attribute = _ber(0x30, _ber(0x04, b"uid") + _ber(0x31, _ber(0x04, name)))
                        entry = _ber(0x64, _ber(0x04, base.encode()) + _ber(0x30, attribute))
                        reply = _ber(0x30, _ber(0x02, message_id[1]) + entry)
                    reply += _ber(0x30, _ber(0x02, message_id[1]) + _ldap_result(0x65))
                    conn.sendall(reply)
                    continue
                else:  # an unbind, or anything this script does not speak
                    return
                conn.sendall(_ber(0x30, _ber(0x02, message_id[1]) + reply))


class BlackHole:
    """A port on 127.0.0.1 whose connection attempts are never answered, as
    an address behind a firewall that drops them: a listener that never
    accepts, its queue filled first, so the kernel drops every further SYN."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        self.fillers = []

    def __enter__(self):
        for _ in range(4):
            filler = socket.socket()
            filler.setblocking(False)
            try:
                filler.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            self.fillers.append(filler)
        time.sleep(0.1)
        return self

    def __exit__(self, *exc):
        for filler in self.fillers:
            filler.close()
        self.listener.close()
        return False

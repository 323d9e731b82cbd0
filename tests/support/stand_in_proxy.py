"""A stand-in for the proxy on 127.0.0.1, careful or hostile as a test
needs: it reads each request head, records it, and answers every
connection on a thread of its own.

    proxy = StandInProxy(reply=b"HTTP/1.0 200 OK\\r\\n\\r\\n...")   # one answer for all
    proxy = StandInProxy(replies={"info": b"...", "menu": SILENT})  # by operation
    ...
    proxy.stop()

The ports of the stand-ins that run are in StandInProxy.running."""

import contextlib
import socket
import struct
import threading
import time

SILENT = "silent"  # an answer: accept, read the request, never answer
ENDLESS = "endless"  # an answer: a 200 report that never ends
TRICKLE = "trickle"  # an answer: a 200 report, one byte every half second
NOT_FOUND = b"HTTP/1.0 404 Not Found\r\n\r\n"


class StandInProxy:
    """Listens on 127.0.0.1 (on port, or a free one). Each connection's
    request head, up to its empty line, is kept in requests (the bytes that
    came, also when the head stayed incomplete) and its first line in
    request_lines; a head that ends early gets no answer.

    The answer is reply for every request when given, else
    replies[operation] for the operation the request line names (a 404
    when none): bytes to send, where "@PROXY_PORT@" becomes the stand-in's
    own port, in pieces of chunk bytes with pause seconds after each;
    SILENT, ENDLESS or TRICKLE; or a function, called with the connection
    and the stopping event, that answers as it likes. After bytes, endless
    sends them again until the reader goes away, and hold keeps the
    connection open that many seconds. The connection then ends, with a
    reset (SO_LINGER 0) instead of an orderly close when reset is set."""

    running = set()

    def __init__(self, reply=None, replies=None, chunk=None, pause=0.0, hold=0.0, endless=False, port=0,
                 reset=False):
        self.reply = reply
        self.replies = replies or {}
        self.chunk = chunk
        self.pause = pause
        self.hold = hold
        self.endless = endless
        self.reset = reset
        self.requests = []
        self.request_lines = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(128)
        self.port = self.listener.getsockname()[1]
        StandInProxy.running.add(self.port)
        self._connections = []
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while not self._stopping.is_set():
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self._connections.append(connection)
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        """Reads one request head and answers it; a reader that goes away
        ends the answer quietly (statwell gave up, as it should)."""
        try:
            connection.settimeout(10)
            head = b""
            try:
                while b"\r\n\r\n" not in head:
                    part = connection.recv(4096)
                    if not part:
                        break
                    head += part
            finally:
                self.requests.append(head)
            line = head.split(b"\r\n", 1)[0]
            self.request_lines.append(line)
            if b"\r\n\r\n" not in head:
                return
            self._answer(connection, self._answer_for(line))
            if self.reset:
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        finally:
            connection.close()

    def _answer_for(self, line):
        """The answer for the request line: reply, or the operation's."""
        if self.reply is not None:
            return self.reply
        operation = line.split(b" ")[1].split(b"/", 3)[-1].decode("latin-1") if b" " in line else ""
        return self.replies.get(operation, NOT_FOUND)

    def _answer(self, connection, reply):
        if callable(reply):
            reply(connection, self._stopping)
        elif reply == SILENT:
            self._stopping.wait(60)
        elif reply == ENDLESS:
            connection.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
            rows = b"row\t1\t2\n" * 8192
            while not self._stopping.is_set():
                connection.sendall(rows)
        elif reply == TRICKLE:
            report = b"HTTP/1.0 200 OK\r\n\r\n" + b"row\t1\t2\n" * 100
            for byte in report:
                if self._stopping.wait(0.5):
                    break
                connection.sendall(bytes([byte]))
        else:
            reply = reply.replace(b"@PROXY_PORT@", str(self.port).encode())
            step = self.chunk or max(len(reply), 1)
            while True:
                for i in range(0, len(reply), step):
                    connection.sendall(reply[i:i + step])
                    if self.pause:
                        time.sleep(self.pause)
                if not self.endless or self._stopping.is_set():
                    break
            self._stopping.wait(self.hold)

    def stop(self):
        """Stops listening and ends the connections still open."""
        StandInProxy.running.discard(self.port)
        self._stopping.set()
        with contextlib.suppress(OSError):
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        self.listener.close()
        for connection in self._connections:
            with contextlib.suppress(OSError):
                connection.shutdown(socket.SHUT_RDWR)
        self._thread.join(5)

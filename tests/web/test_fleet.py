"""The fleet page under lighttpd: sixteen stand-in proxies named by
STATWELL_PROXIES, of which twelve answer, two refuse the connection, one
never accepts it and one answers slowly. The page lists all sixteen with
their states and their numbers side by side, asked at once: it takes about
as long as the slowest, bounded by the time-outs, not by their sum. The
same table exported as CSV and JSON; the login form's choices and link."""

import csv
import io
import json
import os
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.stand_in_proxy import StandInProxy  # noqa: E402
from support.web import Page  # noqa: E402

CONNECT_TIMEOUT = 3
SLOW_SECONDS = 2.5

site = None
proxies = []
refusing = []
holder = None
holder_fillers = []


def info_reply(clients):
    body = ("Sample proxy\n"
            "Connection information:\n"
            "\tNumber of clients accessing cache:\t%d\n"
            "\tStorage Swap size:\t%d KB\n"
            "\tHits as %% of all requests:\t5min: 37.5%%, 60min: 35.1%%\n" % (clients, clients * 1024))
    return b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body.encode()


def slow_reply(connection, stopping):
    if not stopping.wait(SLOW_SECONDS):
        connection.sendall(info_reply(99) + b"\tOnly the slow one:\t1\n")


def never_accepting_listener():
    """A listener whose queue is full and that never accepts: a connection
    to it is never completed, as a host that drops every packet."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(8):
        filler = socket.socket()
        filler.setblocking(False)
        try:
            filler.connect(listener.getsockname())
        except BlockingIOError:
            pass
        fillers.append(filler)
    time.sleep(0.2)
    return listener, fillers


def setUpModule():
    global site, holder, holder_fillers
    for i in range(12):
        proxies.append(StandInProxy(replies={"info": info_reply(i + 1)}))
    for _ in range(2):
        refusing.append(web.free_port())
    holder, holder_fillers = never_accepting_listener()
    proxies.append(StandInProxy(replies={"info": slow_reply}))
    names = ["127.0.0.1:%d" % proxy.port for proxy in proxies[:12]]
    names += ["127.0.0.1:%d" % port for port in refusing]
    names.append("127.0.0.1:%d" % holder.getsockname()[1])
    names.append("127.0.0.1:%d" % proxies[12].port)
    site = web.Site(web.BUILD_DIR, with_proxy=False,
                    cgi_environment={"STATWELL_PROXIES": ", ".join(names),
                                     "STATWELL_CONNECT_TIMEOUT": str(CONNECT_TIMEOUT)})


def tearDownModule():
    log = site.close()
    for proxy in proxies:
        proxy.stop()
    for filler in holder_fillers:
        filler.close()
    holder.close()
    web.check_clean(log)


class Fleet(unittest.TestCase):
    def test_page_lists_every_proxy_with_its_state_and_numbers(self):
        started = time.monotonic()
        response = site.query(view="fleet")
        took = time.monotonic() - started
        self.assertEqual(response.status, 200)
        page = Page(response.text)
        self.assertEqual(len(page.tables), 1)
        rows = page.tables[0]
        names = [text for _, _, _, text in rows[0][1:]]
        states = [text for _, _, _, text in rows[1][1:]]
        self.assertEqual(len(names), 16)
        self.assertEqual(names[0], "127.0.0.1:%d" % proxies[0].port)
        for state in states[:12] + [states[15]]:
            self.assertRegex(state, r"^answered in \d+ ms$")
        for state in states[12:14]:
            self.assertEqual(state, "connect: (111) Connection refused")
        self.assertEqual(states[14], "did not accept the connection within %d s (STATWELL_CONNECT_TIMEOUT)"
                         % CONNECT_TIMEOUT)
        values = {row[0][3]: [text for _, _, _, text in row[1:]] for row in rows[2:]}
        # The first report's order, a label met only in a later one after
        # them, and no row for a line whose value is no number.
        self.assertEqual(list(values), ["Number of clients accessing cache", "Storage Swap size",
                                        "Only the slow one"])
        self.assertEqual(values["Number of clients accessing cache"],
                         [str(i + 1) for i in range(12)] + ["", "", "", "99"])
        self.assertEqual(values["Storage Swap size"][2], "3072 KB")
        self.assertEqual(values["Only the slow one"], [""] * 15 + ["1"])
        # Each proxy's name links to its login form, without a token.
        login = web.link_parameters(page.links[page.links.index(next(
        link for link in page.links if link[1] == names[3]))][0])
        self.assertEqual((login["host"], login["port"], login["operation"], login["auth"]),
                         ("127.0.0.1", str(proxies[3].port), "authenticate", ""))
        # Asked at once: the slowest (the connect time-out) bounds the page,
        # where one after the other would add the slow proxy's time to it.
        self.assertGreaterEqual(took, CONNECT_TIMEOUT)
        self.assertLess(took, CONNECT_TIMEOUT + SLOW_SECONDS)

    def test_exports_hold_the_same_table(self):
        page = Page(site.query(view="fleet").text).tables[0]
        cells = [[text for _, _, _, text in row] for row in page]
        response = site.query(view="fleet", format="csv")
        self.assertEqual(response.status, 200)
        self.assertEqual(response.header("Content-Type"), "text/csv; charset=utf-8")
        self.assertRegex(response.header("Content-Disposition"), r'^attachment; filename="fleet_\d{8}T\d{6}Z\.csv"$')
        exported = list(csv.reader(io.StringIO(response.text, newline="")))
        self.assertEqual(len(exported), len(cells))
        for got, row in zip(exported, cells):
            if got[0] == "State":  # the times differ from one request to the next
                continue
            self.assertEqual(got, row)
        document = json.loads(site.query(view="fleet", format="json").text)
        table = document["parts"][0]
        self.assertEqual(table["header"][0], cells[0])
        self.assertEqual(table["rows"], cells[2:])

    def test_login_form_offers_the_listed_proxies(self):
        text = site.get(site.cgi_path).text
        self.assertIn('<OPTION VALUE="127.0.0.1">', text)
        self.assertIn('<OPTION VALUE="%d">' % proxies[5].port, text)
        self.assertEqual(text.count('<OPTION VALUE="127.0.0.1">'), 16)
        self.assertIn("?view=fleet", text)


if __name__ == "__main__":
    web.main()

"""statwell under lighttpd against sample_proxy: the login form, logging in,
the menu, reports and protected reports, with and without a valid token."""

import base64
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.web import MANAGER, PASSWORD, Page, link_parameters, token_bytes  # noqa: E402

site = None


def setUpModule():
    global site
    site = web.Site(web.BUILD_DIR, proxy_options=("--big-bytes", "200000"))


def tearDownModule():
    log = site.close()
    web.check_clean(log)


def menu_links(page):
    """operation name -> link, for the report links of a menu page."""
    links = {}
    for _, _, hrefs in page.items:
        parameters = link_parameters(hrefs[-1])
        links[parameters["operation"]] = hrefs[-1]
    return links


class LoginForm(unittest.TestCase):
    def test_form_with_defaults_and_for_authenticate(self):
        hostile = "<b>\"o'&"
        cases = [
            ("no request", "", "localhost", "3128", ""),
            ("authenticate", "?operation=authenticate&host=proxy1&port=81&user_name=bob",
             "proxy1", "81", "bob"),
            ("hostile values", "?operation=authenticate&host=h%3Cx%3E&user_name=" +
             "%3Cb%3E%22o%27%26", "h<x>", "3128", hostile),
        ]
        for tag, query, host, port, manager in cases:
            with self.subTest(tag):
                reply = site.get(site.cgi_path + query)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.header("Content-Type"), "text/html; charset=utf-8")
                page = Page(reply.text)
                self.assertEqual(page.title, "Cache Manager Interface")
                self.assertEqual(page.form.get("method", "").upper(), "POST")
                self.assertEqual(page.form.get("action"), site.cgi_path)
                self.assertEqual(page.inputs["host"], ("text", host))
                self.assertEqual(page.inputs["port"], ("text", port))
                self.assertEqual(page.inputs["user_name"], ("text", manager))
                self.assertEqual(page.inputs["passwd"], ("password", ""))
                self.assertNotIn("<b>", reply.text)
                self.assertIn("by statwell/", page.text)


class Menu(unittest.TestCase):
    def test_login_gives_menu_with_every_item_kind(self):
        reply = site.login()
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.header("Content-Type"), "text/html; charset=utf-8")
        page = Page(reply.text)
        self.assertEqual(page.title, "Statwell@127.0.0.1: menu")
        expected = [
            ("info", "disk", "General Runtime Information"),
            ("counters", "disk", "Traffic and Resource Counters"),
            ("storedir", "disk", "Store Directory Stats"),
            ("clients", "square", "Cache Client List"),
            ("config", "square", "Current Configuration"),
            ("objects", "circle", "All Cache Objects (hidden)."),
            ("big", "disk", "Generated Store Report"),
            ("reconfigure", "circle", "Reconfigure the Cache (disabled)."),
            ("shutdown", "circle", "Shut Down the Cache (disabled)."),
        ]
        self.assertEqual(len(page.items), len(expected))
        tokens = set()
        for (operation, kind, label), (item_kind, text, hrefs) in zip(expected, page.items):
            with self.subTest(operation):
                self.assertEqual(item_kind, kind)
                self.assertEqual(text.strip(), label)
                parameters = link_parameters(hrefs[-1])
                self.assertEqual(parameters["operation"], operation)
                self.assertEqual(parameters["host"], "127.0.0.1")
                self.assertEqual(parameters["port"], str(site.proxy.port))
                self.assertEqual(parameters["user_name"], MANAGER)
                tokens.add(parameters["auth"])
        # One fresh token per page, in every link, and the password is
        # nowhere in it or on the page.
        self.assertEqual(len(tokens), 1)
        token = tokens.pop()
        self.assertTrue(token)
        self.assertNotIn(PASSWORD.encode(), token_bytes(token))
        self.assertNotIn(PASSWORD, reply.text)
        self.assertNotIn(base64.b64encode(PASSWORD.encode()).decode(), reply.text)
        head_link = link_parameters(page.links[0][0])
        self.assertEqual((head_link["operation"], head_link["auth"]), ("authenticate", token))

    def test_menu_without_password_asks_to_log_in_for_protected_items(self):
        page = Page(site.query(host="127.0.0.1", port=site.proxy.port).text)
        items = {link_parameters(hrefs[-1])["operation"]: (kind, text.strip(), hrefs)
                 for kind, text, hrefs in page.items}
        kind, text, hrefs = items["clients"]
        self.assertEqual((kind, text), ("circle", "Cache Client List (requires authentication)."))
        self.assertEqual(link_parameters(hrefs[0])["operation"], "authenticate")
        self.assertEqual(items["info"][0], "disk")
        self.assertTrue(all(link_parameters(h)["auth"] == "" for _, _, hs in page.items for h in hs))


class Reports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.links = menu_links(Page(site.login().text))

    def follow(self, operation):
        reply = site.get(self.links[operation])
        self.assertEqual(reply.status, 200, reply.text)
        return reply, Page(reply.text)

    def test_text_report_is_escaped_and_links_back_to_menu(self):
        reply, page = self.follow("info")
        self.assertEqual(page.title, "Statwell@127.0.0.1: info")
        self.assertIn("Last rejected request: GET /search?q=<b>cheap</b>&page=2 \"from\" 'elsewhere'",
                      page.text)
        self.assertNotIn("<b>cheap", reply.text)
        self.assertEqual(page.tables, [])
        back, text = page.links[0]
        self.assertEqual(text, "Cache Manager menu")
        self.assertEqual(link_parameters(back)["operation"], "menu")
        self.assertTrue(link_parameters(back)["auth"])

    def test_tables_with_header_rows_spans_and_numbers(self):
        _, page = self.follow("counters")

        def th(text, span=1):
            return ("th", span, "center", text)

        def left(text):
            return ("td", 1, "left", text)

        def right(text):
            return ("td", 1, "right", text)

        self.assertEqual(page.tables, [
            [[th("Protocol"), th("Requests", 2), th("Kilobytes", 2)],
             [th("Name"), th("count"), th("share"), th("in"), th("out")],
             [left("http"), right("10231"), right("81.2"), right("52311"), right("40012")],
             [left("https"), right("2110"), right("16.7"), right("11002"), right("9100")],
             [left("ftp"), right("261"), right("2.1"), right("802"), right("644")]],
            [[th("Percentile"), th("All requests"), th("Hits"), th("Misses")],
             [right("50"), right("12.5"), right("0.8"), right("48.1")],
             [right("90"), right("180.0"), right("2.4"), right("410.7")],
             [right("99"), right("1900"), right("9.1"), right("3822")]],
            [[right("1"), right("-3"), right("+7"), right("10/20")],
             [right("2"), right("0.5"), right("-0.25"), right("1/3")]],
        ])
        self.assertIn("Service times in milliseconds", page.text)

    def test_protected_report_with_token(self):
        reply, page = self.follow("clients")
        table, = page.tables
        self.assertEqual([cell[3] for cell in table[0]],
                         ["Address", "Name", "Requests", "Hit ratio", "Last URL"])
        self.assertEqual(table[2], [
            ("td", 1, "right", "192.168.10.12"), ("td", 1, "left", "bob"), ("td", 1, "right", "311"),
            ("td", 1, "right", "12.0"),
            ("td", 1, "left", "http://news.example/?q=<script>alert(1)</script>&x=1")])
        self.assertEqual(table[3][1][3], "<i>carol</i>")
        self.assertEqual(table[3][4][3], "http://files.example/a&amp;b")
        # UTF-8 text of the proxy's arrives as it is, on a page that says so.
        self.assertEqual([cell[3] for cell in table[4][1::3]], ["Jürgen Müller", "http://straße.example/Grüße"])
        self.assertEqual(reply.header("Content-Type"), "text/html; charset=utf-8")
        self.assertNotIn("<script", web.without_own_script(reply.text).lower())
        self.assertNotIn("<i>", reply.text)

    def test_generated_report_of_many_tables(self):
        _, page = self.follow("big")
        blocks = page.text.count("Store block ")
        self.assertGreater(blocks, 5)
        self.assertEqual(len(page.tables), blocks)
        self.assertEqual([c[:2] for c in page.tables[0][0]], [("th", 1), ("th", 2), ("th", 2), ("th", 1)])
        self.assertEqual([c[2] for c in page.tables[0][2]], ["left"] + ["right"] * 5)
        self.assertIn("by statwell/", page.text)


class Refusals(unittest.TestCase):
    """A 401 gives the login form again, filled in, with a notice; other
    replies than 200 pass through, the proxy's own body and content type
    kept."""

    def test_refused_and_failed_operations(self):
        token = link_parameters(menu_links(Page(site.login().text))["clients"])["auth"]
        wrong = link_parameters(menu_links(Page(site.login(password="wrong").text))["clients"])["auth"]
        port = site.proxy.port
        forms = [
            ("no token", dict(operation="clients"), "The proxy asks for a manager name and password for clients."),
            ("token of a wrong password", dict(operation="clients", auth=wrong),
             "The proxy refused this manager name and password for clients."),
            ("a wrong password", dict(operation="clients", passwd="nope"),
             "The proxy refused this manager name and password for clients."),
        ]
        for tag, parameters, notice in forms:
            with self.subTest(tag):
                query = dict(host="127.0.0.1", port=port, user_name=MANAGER)
                query.update(parameters)
                reply = site.query(**query)
                self.assertEqual(reply.status, 403)
                page = Page(reply.text)
                self.assertEqual(page.title, "Cache Manager Interface")
                self.assertIn(notice, page.text)
                self.assertIn('NAME="user_name" AUTOCOMPLETE="username" SIZE=30 VALUE="%s"' % MANAGER, reply.text)
                self.assertNotIn("needs the cache", reply.text)
                self.assertEqual(reply.header("Content-Type"), "text/html; charset=utf-8")
                self.assertIsNone(reply.header("WWW-Authenticate"))
                self.assertIsNone(reply.header("Proxy-Authenticate"))
        cases = [
            ("disabled operation", dict(operation="shutdown", auth=token), 403, "is disabled"),
            ("unknown operation", dict(operation="nothing", auth=token), 404, "is unknown"),
        ]
        for tag, parameters, status, body in cases:
            with self.subTest(tag):
                query = dict(host="127.0.0.1", port=port, user_name=MANAGER)
                query.update(parameters)
                reply = site.query(**query)
                self.assertEqual(reply.status, status)
                self.assertIn(body, reply.text)
                self.assertEqual(reply.header("Content-Type"), "text/plain")

    def test_refused_token_ends_the_session(self):
        """A token that does not open or names another proxy: the login
        form, filled in, with the line that says why; no report."""
        token = link_parameters(menu_links(Page(site.login().text))["clients"])["auth"]
        middle = len(token) // 2
        tampered = token[:middle] + ("A" if token[middle] != "A" else "B") + token[middle + 1:]
        cases = [
            ("tampered token", dict(auth=tampered), "127.0.0.1"),
            ("token for another host", dict(auth=token, host="localhost"), "localhost"),
            ("password given before the token is dropped", dict(passwd=PASSWORD, auth=tampered), "127.0.0.1"),
        ]
        for tag, parameters, host in cases:
            with self.subTest(tag):
                query = dict(host="127.0.0.1", port=site.proxy.port, user_name=MANAGER, operation="clients")
                query.update(parameters)
                reply = site.query(**query)
                self.assertEqual(reply.status, 200)
                form = Page(reply.text)
                self.assertEqual(form.title, "Cache Manager Interface")
                self.assertIn("Your session has ended (expired, logged out, or made for another proxy); log in again.", form.text)
                self.assertEqual(form.inputs["host"], ("text", host))
                self.assertEqual(form.inputs["user_name"], ("text", MANAGER))
                self.assertNotIn("192.168.10.11", reply.text)

    def test_valid_token_still_opens_protected_report(self):
        # The counterpart of the refusals: the same query with the token as
        # issued is served, so the refusals above are the token's doing.
        token = link_parameters(menu_links(Page(site.login().text))["clients"])["auth"]
        reply = site.query(host="127.0.0.1", port=site.proxy.port, operation="clients", auth=token)
        self.assertEqual(reply.status, 200)
        self.assertIn("192.168.10.11", Page(reply.text).text)


if __name__ == "__main__":
    web.main()

"""The hostile proxy's replies and what a browser must get for each, shared
by the tests that put statwell behind lighttpd (tests/web/test_hostile_replies.py)
and behind each stock Debian web server (tests/deploy/test_hostile_servers.py).

A StandInProxy answers by operation: REPLIES maps an operation to its bytes.
PAGES are the operations whose answer must be statwell's own page of a 200
reply, PASSED those whose answer is the proxy's document passed through in
a sandbox, with the status the browser must see, REFUSED those whose
answer is the login form again, ERRORS those that end in an error page.
A reply's "@PROXY_PORT@" is the stand-in's own port."""

import base64

from support import web
from support.stand_in_proxy import ENDLESS, SILENT, TRICKLE

SCRIPT = b"<script>document.title = 'script ran'; alert('script ran')</script>"
STEERING = (b"Set-Cookie: session=stolen\r\nLocation: http://elsewhere.test/\r\n"
            b"Refresh: 0;url=http://elsewhere.test/\r\nStatus: 302 Found\r\n")
# The fields that made a web server send something else than statwell's page.
SERVER_STEERING = (b"X-Accel-Redirect: /internal/internal.html\r\nX-Sendfile: /etc/hostname\r\n"
                   b"X-LIGHTTPD-send-file: /etc/hostname\r\n")
# A field that every server passes on, and that statwell lets through.
KEPT = b"Content-Language: x-hostile\r\n"
# A line whose "\r\n" falls across the line buffer's pieces: 4094 bytes and
# 8189 bytes before it.
SPLIT_4094 = b"X-Long: " + b"A" * 4086
SPLIT_8189 = b"X-Long: " + b"A" * (4095 + 4086)

# Allowed fields, measured through the three servers: control bytes in a
# value made Apache answer 500 (AH02430) and went to the browser through
# nginx and lighttpd; a Server line of 3,700 bytes made nginx answer 502
# ("upstream sent too big header"), one of 8,190 Apache 500; 500 Date lines
# and a reason phrase of 4,000 bytes made nginx answer 502.
CONTROL_DATE = b"Date: \x01\x7f\x0b\x0c\x1b[31m\r\n"
LONG_SERVER = b"Server: " + b"s" * 8200 + b"\r\n"
MANY_DATES = b"Date: Mon, 04 Jan 2027 06:00:00 GMT\r\n" * 500
# A passed-through document that fetches its look from elsewhere: the
# stand-in's own port, which is not the web server's.
ELSEWHERE_DOCUMENT = (b"<html><head><title>fetches elsewhere</title>"
                      b"<style>#own{color:rgb(4, 5, 6)}</style>"
                      b"<link rel=\"stylesheet\" href=\"http://127.0.0.1:@PROXY_PORT@/elsewhere.css\"></head><body>"
                      b"<p id=\"own\">Its own style.</p>"
                      b"<img id=\"far\" src=\"http://127.0.0.1:@PROXY_PORT@/elsewhere.png\">"
                      b"<img id=\"near\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEAAAAALAAAAAABAAEAAAIBAAA=\">"
                      b"</body></html>\n")
# A 1x1 PNG, for the control: straight from the stand-in, it loads.
PNG = base64.b64decode(b"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")

REPLIES = {
    # Broken but harmless: still statwell's page.
    "bare_line_feeds": b"HTTP/1.0 200 OK\n" + KEPT.replace(b"\r", b"") + b"\n" + SCRIPT + b"\n",
    "cut_in_head": b"HTTP/1.0 200 OK\r\n" + KEPT,
    "status_only": b"HTTP/1.0 200 OK",
    "no_body_line": b"HTTP/1.0 200 OK\r\n" + KEPT + b"\r\n",
    "nul_in_header": b"HTTP/1.0 200 OK\r\nContent-Language: x-hostile\x00b\r\n\r\nreport\n",
    "cr_in_header": b"HTTP/1.0 200 OK\r\n" + KEPT[:-2] + b"\rSet-Cookie: session=stolen\r\n\r\nreport\n",
    "blank_in_name": b"HTTP/1.0 200 OK\r\nX Y: z\r\n" + KEPT + b"\r\nreport\n",
    # Measured against lighttpd, nginx and Apache: each changed what the
    # browser got before statwell passed only the fields it allows.
    "steering_200": b"HTTP/1.0 200 OK\r\n" + STEERING + KEPT + b"\r\nreport\n",
    "accel_redirect_200": b"HTTP/1.0 200 OK\r\n" + SERVER_STEERING + KEPT + b"\r\nreport\n",
    "content_length": b"HTTP/1.0 200 OK\r\nContent-Length: 7\r\n" + KEPT + b"\r\nreport\n",
    "chunked": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n" + KEPT + b"\r\nreport\n",
    "gzip": b"HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n" + KEPT + b"\r\nreport\n",
    "split_4094": b"HTTP/1.0 200 OK\r\n" + SPLIT_4094 + b"\r\nSet-Cookie: s=1\r\n" + KEPT + b"\r\nreport\n",
    "split_8189": b"HTTP/1.0 200 OK\r\n" + SPLIT_8189 + b"\r\nSet-Cookie: s=1\r\n" + KEPT + b"\r\nreport\n",
    "control_in_date": b"HTTP/1.0 200 OK\r\n" + CONTROL_DATE + KEPT + b"\r\nreport\n",
    "long_server": b"HTTP/1.0 200 OK\r\n" + LONG_SERVER + KEPT + b"\r\nreport\n",
    "many_dates": b"HTTP/1.0 200 OK\r\n" + MANY_DATES + KEPT + b"\r\nreport\n",
    "long_reason": b"HTTP/1.0 200 " + b"r" * 4000 + b"\r\n" + KEPT + b"\r\nreport\n",
    # Passed through in the sandbox.
    "long_reason_404": b"HTTP/1.0 404 " + b"r" * 4000 + b"\r\n" + KEPT + b"Content-Type: text/html\r\n\r\n" + SCRIPT,
    "control_in_reason": b"HTTP/1.0 404 Not\x01Found\x1b[31m\r\n" + KEPT + b"Content-Type: text/html\r\n\r\n"
                         + SCRIPT,
    "control_in_date_404": b"HTTP/1.0 404 Not Found\r\n" + CONTROL_DATE + LONG_SERVER + MANY_DATES + KEPT
                           + b"Content-Type: text/html\r\n\r\n" + SCRIPT,
    "fetches_elsewhere": b"HTTP/1.0 404 Not Found\r\n" + KEPT + b"Content-Type: text/html\r\n\r\n"
                         + ELSEWHERE_DOCUMENT,
    "elsewhere.css": b"HTTP/1.0 200 OK\r\nContent-Type: text/css\r\n\r\n#own{color:rgb(1, 2, 3)}\n",
    "elsewhere.png": b"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + PNG,
    "steering_404": b"HTTP/1.0 404 Not Found\r\n" + STEERING + KEPT + b"Content-Type: text/html\r\n\r\n" + SCRIPT,
    "accel_redirect_404": b"HTTP/1.0 404 Not Found\r\n" + SERVER_STEERING + KEPT + b"Content-Type: text/html\r\n\r\n"
                          + SCRIPT,
    # The login form again.
    "challenge_401": b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"p\"\r\n" + KEPT
                     + b"Content-Type: text/html\r\n\r\n<p>no</p>\n",
    "pass_through_cut": b"HTTP/1.0 404 Not Found\r\n" + KEPT[:-2],
    "nul_in_status": b"HTTP/1.0 2\x0000 OK\r\n" + KEPT + b"\r\n<p>x</p>\n",
    "status_100": b"HTTP/1.0 100 Continue\r\n\r\nContent-Type: text/html\r\n\r\n" + SCRIPT,
    "status_102": b"HTTP/1.0 102 Processing\r\n\r\nContent-Type: text/html\r\n\r\n" + SCRIPT,
    "status_103": b"HTTP/1.0 103 Early Hints\r\n\r\nContent-Type: text/html\r\n\r\n" + SCRIPT,
    "status_199": b"HTTP/1.0 199 Whatever\r\n\r\nContent-Type: text/html\r\n\r\n" + SCRIPT,
    # For the browser: the script, served straight by the stand-in, runs.
    "script_control": b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>" + SCRIPT + b"</body></html>",
    "challenge_407": b"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                     + KEPT + b"Content-Type: text/html\r\n\r\n<p>no</p>\n",
    # Ends in an error page: no document to show, as Chromium aborts the
    # navigation of a 204, 205 or 304 and the manager sees nothing.
    "status_204": b"HTTP/1.0 204 No Content\r\n" + KEPT + b"\r\n",
    "status_205": b"HTTP/1.0 205 Reset Content\r\n" + KEPT + b"\r\n",
    "status_304": b"HTTP/1.1 304 Not Modified\r\n" + KEPT + b"\r\n",
    "silent": SILENT,
    "endless": ENDLESS,
    "trickle": TRICKLE,
    "short_of_its_length": b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n" + KEPT + b"\r\nreport\n",
}
PAGES = ("bare_line_feeds", "cut_in_head", "status_only", "no_body_line", "nul_in_header", "cr_in_header",
         "blank_in_name", "steering_200", "accel_redirect_200", "content_length", "chunked", "gzip", "split_4094",
         "split_8189", "control_in_date", "long_server", "many_dates", "long_reason")
# operation: (status, reason phrase, kept field's value); a reason of None is
# the web server's own choice (no "Status:" line).
PASSED = {
    "steering_404": (404, "Not Found", "x-hostile"),
    "accel_redirect_404": (404, "Not Found", "x-hostile"),
    "long_reason_404": (404, "Not Found", "x-hostile"),
    "control_in_reason": (404, "Not Found", "x-hostile"),
    "control_in_date_404": (404, "Not Found", "x-hostile"),
    "fetches_elsewhere": (404, "Not Found", "x-hostile"),
    "pass_through_cut": (404, "Not Found", "x-hostile"),
    "nul_in_status": (200, None, "x-hostile"),
    "status_100": (200, None, None),
    "status_102": (200, None, None),
    "status_103": (200, None, None),
    "status_199": (200, None, None),
}
REFUSED = ("challenge_401", "challenge_407")
# The environment that makes the silent, endless and trickling proxies end
# quickly, and the text of each one's error page.
LIMITS = {"STATWELL_IDLE_TIMEOUT": "1", "STATWELL_SPOOL_LIMIT": "4M", "STATWELL_REPLY_TIMEOUT": "2"}
ERRORS = {
    "silent": "sent nothing for 1 s (STATWELL_IDLE_TIMEOUT)",
    "endless": "is larger than 4194304 bytes (STATWELL_SPOOL_LIMIT)",
    "trickle": "did not finish its reply within 2 s (STATWELL_REPLY_TIMEOUT)",
    "short_of_its_length": "ended after 7 of 10 bytes",
    "status_204": "answered 204 No Content, a status without a document",
    "status_205": "answered 205 Reset Content, a status without a document",
    "status_304": "answered 304 Not Modified, a status without a document",
}
# The status of each error page: a time-out is the gateway's, a reply too
# large for the spool, cut short or without a document a bad one.
ERROR_STATUSES = {"silent": 504, "endless": 502, "trickle": 504, "short_of_its_length": 502, "status_204": 502,
                  "status_205": 502, "status_304": 502}

# Header fields that no reply may set or leave behind.
FORBIDDEN_FIELDS = ("Set-Cookie", "Location", "Refresh", "Status", "X-Accel-Redirect", "X-Sendfile",
                    "X-LIGHTTPD-send-file", "Content-Encoding", "WWW-Authenticate", "X-Long")
PAGE_HEADERS = {
    "Content-Type": "text/html; charset=utf-8",
    "Cache-Control": "no-store",
    "Referrer-Policy": "no-referrer",
    "X-Frame-Options": "DENY",
    "X-Content-Type-Options": "nosniff",
    "Content-Security-Policy": web.PAGE_POLICY,
}
PASS_THROUGH_POLICY = "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:"
PASS_THROUGH_HEADERS = {
    "Content-Security-Policy": PASS_THROUGH_POLICY,
    "X-Content-Type-Options": "nosniff",
    "Cache-Control": "no-store",
    "Referrer-Policy": "no-referrer",
    "X-Frame-Options": "DENY",
}


def check_headers(test, reply, expected):
    """The response carries each expected field once, with its value, none
    of the fields a reply must not set, no field twice, and no control byte
    or long value of the proxy's."""
    for name, value in expected.items():
        values = [v for n, v in reply.headers if n.lower() == name.lower()]
        test.assertEqual(values, [value], name)
    for name in FORBIDDEN_FIELDS:
        test.assertIsNone(reply.header(name), name)
    names = [n.lower() for n, _ in reply.headers]
    test.assertEqual(len(names), len(set(names)), names)
    for name, value in reply.headers:
        test.assertNotIn("\x1b", value, name)
        test.assertNotIn("\x01", value, name)
        test.assertLess(len(value), 1024, name)


def check_page(test, operation, reply, host="127.0.0.1"):
    """statwell's whole page of a 200 reply: its head, its footer, no script
    and none of the proxy's steering."""
    test.assertEqual(reply.status, 200)
    check_headers(test, reply, PAGE_HEADERS)
    body = reply.body
    test.assertNotIn(b"<script", web.without_own_script(body))
    test.assertNotIn(b"Set-Cookie", body)
    test.assertNotIn(b"Status:", body)
    test.assertTrue(body.endswith(b"</ADDRESS></BODY></HTML>\n"), body[-200:])
    page = web.Page(reply.text)
    test.assertEqual(page.title, "Statwell@%s: %s" % (host, operation))
    test.assertIn("Cache Manager menu", [text for _, text in page.links])
    if operation != "status_only":
        test.assertEqual(reply.header("Content-Language"), "x-hostile")


def check_passed(test, operation, reply):
    """The proxy's document of a reply other than 200, sandboxed."""
    status, reason, kept = PASSED[operation]
    test.assertEqual(reply.status, status)
    if reason is not None:
        test.assertEqual(reply.reason, reason)
    check_headers(test, reply, PASS_THROUGH_HEADERS)
    test.assertEqual(reply.header("Content-Language"), kept)


def check_refused(test, operation, reply):
    """The login form again, in place of the proxy's challenge: 403, filled
    in, with the notice naming the report (no credentials were sent)."""
    test.assertEqual(reply.status, 403)
    check_headers(test, reply, PAGE_HEADERS)
    page = web.Page(reply.text)
    test.assertEqual(page.title, "Cache Manager Interface")
    test.assertIn("The proxy asks for a manager name and password for %s." % operation, page.text)
    test.assertIn(b'NAME="host" SIZE=30 VALUE="127.0.0.1"', reply.body)
    test.assertNotIn(b"<p>no</p>", reply.body)
    test.assertIsNone(reply.header("Content-Language"))


def check_error(test, operation, reply, port, host="127.0.0.1"):
    """The error page of a proxy that broke a limit, naming it."""
    test.assertEqual(reply.status, ERROR_STATUSES[operation])
    check_headers(test, reply, PAGE_HEADERS)
    page = web.Page(reply.text)
    test.assertEqual(page.title, "Cache Manager Error")
    test.assertIn("%s port %d" % (host, port), page.text)
    test.assertIn(ERRORS[operation], page.text)

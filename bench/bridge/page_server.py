"""The bridge bench's hosted application: the bench page at / and, under a
policy that keeps fetch off the ipc scheme, at /posted; the plan the page asks
for; the sink its reports go to."""

import http.server
import json
import os
import threading
import time
import urllib.parse

from benchlib import Fatal

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench_page.html")


class Results:
    """What the page reports, handed from the server's threads to the run."""

    def __init__(self):
        self._cond = threading.Condition()
        self._items = []

    def clear(self):
        with self._cond:
            self._items.clear()

    def add(self, item):
        with self._cond:
            self._items.append(item)
            self._cond.notify_all()

    def wait_done(self, timeout, process):
        """The reports once the page says it is done, or None when the time is up
        or the program has ended first."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while not any(i.get("done") or "error" in i for i in self._items):
                left = deadline - time.monotonic()
                if left <= 0 or process.poll() is not None:
                    return None
                self._cond.wait(min(left, 0.5))
            return list(self._items)


class PageHandler(http.server.BaseHTTPRequestHandler):
    """The hosted application: the bench page at / and, under a policy that
    keeps fetch off the ipc scheme, at /posted; the plan; the result sink."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        server = self.server
        if parts.path == "/":
            self._send(200, server.page, "text/html; charset=utf-8")
        elif parts.path == "/posted":
            # connect-src leaves out ipc:, so the bridge's first fetch fails and it
            # sends every later call of this page by posted message.
            self._send(200, server.page, "text/html; charset=utf-8",
                       {"Content-Security-Policy": "connect-src 'self'"})
        elif parts.path == "/__mark":
            name = urllib.parse.parse_qs(parts.query).get("name", [""])[0]
            if server.mark:
                server.mark(name)
            self._send(204, b"", "text/plain")
        elif parts.path == "/__plan":
            page = urllib.parse.parse_qs(parts.query).get("page", ["/"])[0]
            self._send(200, json.dumps(server.plan(page)).encode(), "application/json")
        else:
            self._send(404, b"not found\n", "text/plain")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if urllib.parse.urlsplit(self.path).path != "/__result":
            self._send(404, b"not found\n", "text/plain")
            return
        try:
            self.server.results.add(json.loads(body))
        except ValueError:
            self.server.results.add({"error": "unreadable result: " + body[:200].decode(errors="replace")})
        self._send(204, b"", "text/plain")

    def _send(self, status, body, content_type, extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


class PageServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve_page(port, results, plan, mark=None):
    """The bench page, its plan and its result sink on 127.0.0.1:port (0: any
    free port), served from a thread of its own; mark(name), if given, is
    called as the page marks each end of a timed phase."""
    with open(PAGE, "rb") as f:
        page = f.read()
    try:
        server = PageServer(("127.0.0.1", port), PageHandler)
    except OSError as e:
        raise Fatal(f"cannot serve the page on 127.0.0.1:{port}: {e.strerror}") from None
    server.page, server.results, server.plan, server.mark = page, results, plan, mark
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server

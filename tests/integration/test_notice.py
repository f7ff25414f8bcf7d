"""The notice shown when the hosted page cannot be loaded: it names the
reason (the connection refused, the server's name unknown, its certificate
not trusted, a gateway answering that the server cannot be reached), and its
Try again button loads the hosted page at once and starts the retries again
from the shortest delay. The hosted origin comes from an origin file, so each
test can point the till at an address that fails the way it needs."""

import http.server
import os
import re
import shutil
import tempfile
import threading
import time
import unittest

import harness

PORT = harness.HOSTED_PORT + 30
RETRY = re.compile(r"warning: the hosted application cannot be reached \((.*?): .*\); trying again in ([\d.]+) s")
ASKED = "trying the hosted application again, as asked"
FRAMES_BLOCKED = "loaded again with frames of other origins blocked"


class _Answers(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        with server.lock:
            server.requests += 1
            status = server.status
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(b"<!doctype html><title>Tillora</title><p>answered</p>")


@unittest.skipUnless(os.geteuid() == 0, "the origin file must be root's")
class NoticeTest(harness.SessionTestCase):
    def setUp(self):
        super().setUp()
        self.directory = tempfile.mkdtemp(prefix="tillora-origin-", dir="/run")
        os.chmod(self.directory, 0o755)
        self.addCleanup(shutil.rmtree, self.directory, True)

    def till_at(self, origin):
        path = os.path.join(self.directory, "origin")
        with open(path, "w") as f:
            f.write(origin + "\n")
        os.chmod(path, 0o644)
        return self.start_shell("/", env={"TILLORA_TEST_ORIGIN_FILE": path})

    def serve(self, status, certificate=None):
        server = harness._Server(("127.0.0.1", PORT), _Answers)
        server.lock = threading.Lock()
        server.status = status
        server.requests = 0
        if certificate:
            harness.serve_tls(server, certificate)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return server

    def retries(self, shell, count):
        return self.logged(shell, RETRY, count, 40)

    def test_the_notice_names_the_reason(self):
        cases = [
            ("connection refused", lambda: None, f"http://127.0.0.1:{PORT}"),
            ("server name unknown", lambda: None, "https://tillora-till.invalid"),
            ("certificate not trusted", lambda: self.serve(200, harness.self_signed_certificate(self.directory)), f"https://localhost:{PORT}"),
            ("server error", lambda: self.serve(503), f"http://127.0.0.1:{PORT}"),
        ]
        for reason, prepare, origin in cases:
            with self.subTest(reason):
                server = prepare()
                shell = self.till_at(origin)
                self.assertEqual({r for r, _delay in self.retries(shell, 2)}, {reason}, shell.stderr_text())
                self.assert_notice_drawn(shell)
                if reason == "certificate not trusted":
                    # The handshake ended it: nothing was asked of the server.
                    self.assertEqual(server.requests, 0)
                # Each case's server, origin file and till go before the next.
                self.doCleanups()
                self.setUp()

    def test_try_again_loads_the_page_at_once_and_starts_the_delays_again(self):
        server = self.serve(503)
        shell = self.till_at(f"http://127.0.0.1:{PORT}")
        # By now the next try by itself is 8 s away.
        self.assertEqual([float(d) for _r, d in self.retries(shell, 5)][:5], [0.5, 1.0, 2.0, 4.0, 8.0])
        self.session.x("xdotool", "windowactivate", "--sync", str(shell.window), check=False)
        # The notice is in the window a moment after its line; its button has the focus.
        time.sleep(1.5)
        self.session.x("xdotool", "key", "Return")
        try:
            harness.wait_until(lambda: ASKED in shell.stderr_text(), 20, what="the button's try")
        except TimeoutError as e:
            raise AssertionError(f"{e}: {shell.stderr_text()}") from None
        # It failed again, and the next try by itself is the shortest again.
        after = harness.wait_until(lambda: RETRY.search(shell.stderr_text().split(ASKED, 1)[1]), 20,
                                   what="the failed try logged")
        self.assertEqual(after.group(2), "0.5", shell.stderr_text())
        # Once the server answers, the button shows the page, long before
        # the next try by itself would.
        harness.wait_until(lambda: "trying again in 8.0 s" in shell.stderr_text().split(ASKED, 1)[1], 40,
                           what="the delays grown again")
        with server.lock:
            server.status = 200
            seen = server.requests
        time.sleep(1.5)
        self.session.x("xdotool", "key", "Return")
        harness.wait_until(lambda: server.requests > seen and shell.stderr_text().count(ASKED) == 2, 20,
                           what="the page loaded by the button")
        time.sleep(1)
        self.assertIsNone(shell.process.poll())

    def test_an_outage_does_not_block_the_pages_frames(self):
        # A till started before its network: failed loads one after another,
        # with no page shown between them, are no frame failing the page.
        shell = self.till_at(f"http://127.0.0.1:{PORT}")
        self.retries(shell, 4)
        server = self.serve(200)
        harness.wait_until(lambda: server.requests > 0, 30, what="the page loaded once the server answers")
        self.assertNotIn(FRAMES_BLOCKED, shell.stderr_text())


if __name__ == "__main__":
    unittest.main()

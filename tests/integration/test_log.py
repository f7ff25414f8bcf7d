"""The log on stderr: a page's console errors and warnings, its uncaught
errors and unhandled rejections once each, with a time and a level, never
with the invoke key or a query string; plain lines only with
TILLORA_LOG=debug; another origin's frame named as such; and a page that
logs in a loop cut to a rate, with what was dropped told."""

import re
import signal
import time
import unittest
import urllib.parse

import harness

# As the process makes keys: 20 characters of the Z85 alphabet, here with the
# ones a URL encodes.
KEY = "Zq9.-:+=^!/*?&<>()[]"
PAGE = "/log/page.html"
LINE = re.compile(r"^Tillora: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (debug|info|notice|warning|error): (.*)$")


class LogTest(harness.SessionTestCase):
    def run_page(self, query, env=None, beacon="log:done"):
        shell = self.start_shell(PAGE + "?" + urllib.parse.urlencode(dict(query, key=KEY)) + "#fragment",
                                 env=dict(env or {}, TILLORA_TEST_INVOKE_KEY=KEY))
        self.session.wait_beacon(beacon, 30)
        return shell

    def page_lines(self, shell, marker, count, timeout=20):
        """The log lines carrying `marker`, once there are `count` of them, as (level, text)."""
        def found():
            lines = [LINE.match(l) for l in shell.stderr_text().splitlines() if marker in l]
            return len(lines) >= count and lines
        lines = harness.wait_until(found, timeout, what=f"{count} line(s) with {marker!r}")
        for line in lines:
            self.assertIsNotNone(line, shell.stderr_text())
        return [(m.group(1), m.group(2)) for m in lines]

    def assert_nothing_secret(self, shell):
        text = shell.stderr_text()
        for secret in (KEY, urllib.parse.quote(KEY, safe=""), urllib.parse.quote(KEY), "key=", "#fragment"):
            self.assertNotIn(secret, text)
        self.assertNotRegex(text, r"log/page\.html\?")

    def test_console_errors_thrown_errors_and_rejections_appear_once_each(self):
        shell = self.run_page({})
        self.page_lines(shell, "log-test thrown", 1)
        # A moment for any second copy to arrive.
        time.sleep(1)
        expected = {
            "log-test console error": ("error", "page console: log-test console error\\nsecond line with the key "
                                                "[invoke key redacted] from "
                                       f"{self.session.hosted_origin}/log/page.html (from "
                                       f"{self.session.hosted_origin}/log/page.html:"),
            "log-test warning": ("warning", "page console: log-test warning (from "),
            "log-test rejected": ("error", "page script error: Unhandled Promise Rejection: Error: log-test rejected "
                                           "[invoke key redacted]"),
            "log-test thrown": ("error", "page script error: Error: log-test thrown [invoke key redacted]"),
        }
        for marker, (level, start) in expected.items():
            with self.subTest(marker):
                lines = self.page_lines(shell, marker, 1)
                self.assertEqual(len(lines), 1, lines)
                self.assertEqual(lines[0][0], level)
                self.assertTrue(lines[0][1].startswith(start), lines[0][1])
        for quiet in ("log-test plain log", "log-test debug"):
            self.assertNotIn(quiet, shell.stderr_text())
        self.assert_nothing_secret(shell)

    def test_debug_setting_writes_every_level(self):
        shell = self.run_page({}, env={"TILLORA_LOG": "debug"})
        self.assertEqual(self.page_lines(shell, "log-test plain log", 1)[0][0], "info")
        self.assertEqual(self.page_lines(shell, "log-test debug", 1)[0][0], "debug")
        self.page_lines(shell, "log-test thrown", 1)
        self.assert_nothing_secret(shell)

    def test_another_origins_frame_is_named_as_such(self):
        widget = self.session.foreign_origin + "/log/widget.html?session=abc#x"
        shell = self.run_page({"widget": widget}, beacon="log:widget")
        [(level, text)] = self.page_lines(shell, "log-test widget error", 1)
        self.assertEqual(level, "error")
        self.assertIn(f"(from {self.session.foreign_origin}/log/widget.html:", text)
        self.assertIn(f"; the window shows {self.session.hosted_origin}/log/page.html)", text)
        self.assertNotIn("session=abc", shell.stderr_text())
        self.assert_nothing_secret(shell)

    def test_a_flood_is_cut_to_a_rate_and_what_was_dropped_is_told(self):
        flood = 20000
        shell = self.run_page({"flood": flood}, beacon="log:flooded")
        dropped = re.compile(r"… (\d+) line\(s\) of page " + re.escape(self.session.hosted_origin) +
                             r" dropped: too many in a short time")
        harness.wait_until(lambda: dropped.search(shell.stderr_text()), 20, what="the dropped lines told")
        written = [l for l in shell.stderr_text().splitlines() if "log-test flood" in l]
        self.assertGreater(len(written), 0)
        self.assertLess(len(written), 100, f"{len(written)} of {flood} lines written")
        self.assertLessEqual(sum(int(n) for n in dropped.findall(shell.stderr_text())) + len(written), flood)
        # The till was not held up: the page went on to its beacon, and the
        # shell still ends in order on a stop from the system.
        shell.kill(signal.SIGTERM)
        self.assertEqual(shell.wait(20), 0, shell.stderr_text())


if __name__ == "__main__":
    unittest.main()

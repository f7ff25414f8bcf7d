"""Hostile requests on the command bridge: a widget of the second origin,
framed by the hosted page, sends bodies the engine cannot hand over, numbers
beyond a double, deep and huge JSON and floods of wrong-key calls; the hosted
page then sends the same bodies with the key. Each test asserts what the
attacker got: the shell alive, the page still answered, no print job, no key."""

import json
import os
import unittest

import harness
import test_print

KEY = "test-key-known-only-to-the-hosted-page"
ACL = "Command {} not allowed by ACL"


class HostileRequestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def setUp(self):
        self.session.reset()
        self.cups = None
        if os.geteuid() == 0:
            self.cups = test_print.PrintSystem()
            self.addCleanup(self.cups.close)
            self.cups.add_queue("receipt")
            self.cups.set_default("receipt")

    def tearDown(self):
        self.session.start_page = None

    def beacon(self, name, timeout=60):
        return json.loads(self.session.wait_beacon(name, timeout))

    def shell(self, widget):
        self.session.start_page = f"/hostile/requests/host.html?key={KEY}&widget={widget}"
        env = {"TILLORA_TEST_INVOKE_KEY": KEY}
        if self.cups:
            env["CUPS_SERVER"] = self.cups.socket
        shell = harness.Shell(env=env)
        self.addCleanup(shell.stop)
        shell.wait_window()
        return shell

    def assert_attacker_got_nothing(self, shell):
        self.assertIsNone(shell.process.poll(), shell.stderr_text())
        if self.cups:
            self.assertEqual(self.cups.jobs(), [])
        everything = json.dumps(self.session._beacons)
        self.assertNotIn(KEY, everything.replace(f"key={KEY}", ""))
        self.assertNotIn(KEY, shell.stderr_text())

    def test_bodies_the_shell_must_not_read_or_cannot_read(self):
        shell = self.shell("attacker.html")
        dropped = ("blob", "typed_blob", "form_file", "big_number", "deep_json", "huge_body")
        for name in dropped:
            with self.subTest("widget:" + name):
                # Ended unread: the widget's fetch fails as for an address
                # that does not answer, and learns nothing more.
                outcome = self.beacon("widget:" + name)
                self.assertEqual(list(outcome), ["rejected"], outcome)
                self.assertTrue(outcome["rejected"].startswith("TypeError"), outcome)
        for name in ("posted_big_number", "posted_deep_json", "posted_nul"):
            with self.subTest("widget:" + name):
                self.assertIn("posted", self.beacon("widget:" + name)["resolved"])
        with self.subTest("widget:globals"):
            self.assertEqual(self.beacon("widget:globals"), {"resolved": []})

        # The same bodies from a holder of the key are read, or refused, and answered.
        too_large = "the request body is larger than 1048576 bytes"
        unreadable = "the request body holds a Blob or a file, which the shell does not read"
        answered = {
            "blob": (500, unreadable),
            "typed_blob": (500, unreadable),
            "form_file": (500, unreadable),
            "form_file_multipart": (500, "content type multipart/form-data is not implemented"),
            "nul_then_junk": (500, "JSON text holds a NUL byte"),
            "deep_json": (500, "JSON nested deeper than 512 levels"),
            "huge_body": (500, too_large),
            "cap_body": (200, json.dumps("Command smoke_done not found")),
        }
        for name, (status, body) in answered.items():
            with self.subTest("key:" + name):
                self.assertEqual(self.beacon("key:" + name), {"resolved": {"status": status, "body": body}})
        with self.subTest("key:big_number"):
            answer = self.beacon("key:big_number")["resolved"]
            self.assertEqual(answer["status"], 500)
            self.assertIn("out_of_range", answer["body"])

        self.assertEqual(self.beacon("legit:smoke_done"), {"rejected": "Command smoke_done not found"})
        self.assert_attacker_got_nothing(shell)
        lines = [line for line in shell.stderr_text().splitlines() if "invoke key does not match" in line]
        # Six dropped scheme calls and three unreadable posts in well under a second: one line.
        self.assertEqual(len(lines), 1, shell.stderr_text())

    def test_forty_thousand_wrong_key_calls_leave_no_memory_behind(self):
        shell = self.shell("flood.html")
        self.assertEqual(self.beacon("flood:warm", 120), 10000)
        before = harness.settled_resident_bytes(shell.pid)
        self.assertEqual(self.beacon("flood:done", 240), 40000)
        grown = harness.settled_resident_bytes(shell.pid) - before
        self.assertLess(grown, 8 * 1024 * 1024, f"the shell grew by {grown} bytes over 40,000 wrong-key calls")
        self.assert_attacker_got_nothing(shell)
        lines = [line for line in shell.stderr_text().splitlines() if "invoke key does not match" in line]
        self.assertLess(len(lines), 60, "the dropped-call line is not rate-limited")

    def test_ten_thousand_posts_of_text_reach_no_console_and_leave_calls_answered(self):
        self.session.start_page = "/hostile/requests/text-flood-host.html"
        shell = harness.Shell()
        self.addCleanup(shell.stop)
        shell.wait_window()
        flood = self.beacon("flood:text", 120)
        self.assertEqual(flood["widget"], "widget:done", flood)
        self.assertEqual(flood["said"], [], "the widget's text reached the hosted page's console")
        # Each post written into the console one by one is what held calls up for seconds.
        self.assertEqual(flood["answers"], [{"rejected": "Command smoke_done not found"}] * 20, flood)
        lines = [line for line in shell.stderr_text().splitlines() if "not a call" in line]
        self.assertGreaterEqual(len(lines), 1, shell.stderr_text())
        self.assertLess(len(lines), 60, "the dropped-message line is not rate-limited")
        self.assertIsNone(shell.process.poll(), shell.stderr_text())


if __name__ == "__main__":
    unittest.main()

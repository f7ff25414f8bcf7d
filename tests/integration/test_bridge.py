"""The command bridge in the real web view: what the hosted page's promises
receive for every kind of failure, and the posted-message fallback."""

import json
import unittest

import harness

ACL = "Command {} not allowed by ACL"
# The shell is given this key, so that a page may send calls that pass the key check by hand.
KEY = "test-key-for-hand-made-requests"


class BridgeTest(harness.SessionTestCase):
    def beacon(self, name, timeout=30):
        return json.loads(self.session.wait_beacon(name, timeout))

    @staticmethod
    def stop(shell):
        shell.stop()
        shell.wait(10)

    def run_page(self, page, done):
        self.session.start_page = page + ("&" if "?" in page else "?") + "key=" + KEY
        shell = harness.Shell(env={"TILLORA_TEST_INVOKE_KEY": KEY})
        self.addCleanup(self.stop, shell)
        shell.wait_window()
        self.beacon(done, 60)
        return shell

    def test_hosted_page_calls_and_hand_made_requests(self):
        shell = self.run_page("/bridge/calls.html", "call:done")
        rejected = {
            "smoke_done": "Command smoke_done not found",
            "smoke_log": "Command smoke_log not found",
            "raw_payload": "Command smoke_done not found",
            "letter_case": ACL.format("Print_silent"),
            "trailing_space": ACL.format("print_silent "),
            "undeclared": ACL.format("open_safe"),
            "window_state": ACL.format("plugin:window-state|save_window_state"),
            "window_print": ACL.format("plugin:webview|print"),
        }
        for name, text in rejected.items():
            with self.subTest(name):
                self.assertEqual(self.beacon("call:" + name), {"rejected": text})

        plain = {
            "no_key": (500, "missing Tillora-Invoke-Key header"),
            "bad_callback": (500, "Tillora-Callback header is not a number"),
            "bad_error": (500, "Tillora-Error header is not a number"),
            "unknown_type": (500, "unknown content type"),
            "text_type": (500, "content type text/plain is not implemented"),
            "deep_json": (500, "JSON nested deeper than 512 levels"),
            "get": (405, "only POST and OPTIONS are allowed"),
        }
        for name, (status, body) in plain.items():
            with self.subTest(name):
                answer = self.beacon("call:" + name)["resolved"]
                self.assertEqual((answer["status"], answer["body"]), (status, body))
                self.assertEqual(answer["type"], "text/plain")
                self.assertIsNone(answer["kind"])

        with self.subTest("bad_json"):
            answer = self.beacon("call:bad_json")["resolved"]
            self.assertEqual(answer["status"], 500)
            self.assertIn("parse error", answer["body"])
        with self.subTest("options"):
            answer = self.beacon("call:options")["resolved"]
            self.assertEqual((answer["status"], answer["body"]), (200, ""))
        with self.subTest("wrong_key"):
            # Ended with no answer: the fetch fails as for an address that does not answer.
            outcome = self.beacon("call:wrong_key")
            self.assertTrue(outcome.get("rejected", "").startswith("TypeError"), outcome)
            lines = [l for l in shell.stderr_text().splitlines() if "invoke key" in l]
            self.assertEqual(len(lines), 1, shell.stderr_text())
            self.assertNotIn("guessed-key-sent-by-page", shell.stderr_text())

    def test_frames_and_foreign_pages_get_nothing(self):
        self.run_page("/bridge/calls.html", "call:done")
        with self.subTest("cross-origin frame"):
            frame = self.beacon("frame")
            self.assertEqual(frame["origin"], self.session.foreign_origin)
            self.assertEqual((frame["shell"], frame["bridge"], frame["ipc"]), (False, "undefined", "undefined"))
        with self.subTest("sandboxed frame"):
            self.assertEqual(self.beacon("opaque"), {"status": 500, "body": "Origin header is not a valid URL"})

        # The hosted page's own scripted navigation to another origin is let
        # through; the page there gets neither the marker nor the bridge.
        foreign = self.beacon("foreign:page")
        self.assertEqual(foreign["origin"], self.session.foreign_origin)
        self.assertEqual((foreign["shell"], foreign["bridge"], foreign["ipc"]), (False, "undefined", "undefined"))

    def test_blocked_scheme_falls_back_to_posted_messages(self):
        shell = self.run_page("/bridge/blocked.html", "blocked:warnings")
        self.assertEqual(self.beacon("blocked:first"), {"rejected": "Command smoke_done not found"})
        self.assertEqual(self.beacon("blocked:second"), {"rejected": "Command smoke_log not found"})
        self.assertEqual(self.beacon("blocked:refused"), {"rejected": ACL.format("plugin:webview|print")})
        self.assertEqual(self.beacon("blocked:wrong_key"), {"pending": True})
        self.assertEqual(len([l for l in shell.stderr_text().splitlines() if "invoke key" in l]), 1)
        # Text that is no call reaches nobody's console.
        self.assertEqual(self.beacon("blocked:malformed"), {"resolved": []})
        warnings = self.beacon("blocked:warnings")
        self.assertEqual(len(warnings), 1, warnings)
        self.assertIn("[TILLORA]", warnings[0])


if __name__ == "__main__":
    unittest.main()

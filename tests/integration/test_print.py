"""Silent printing from the real web view to a private print daemon: what the
receipt page's call answers, and what reaches the queue's output file."""

import hashlib
import json
import os
import signal
import subprocess
import time
import unittest

import harness
from print_system import PrintSystem, PrintSystemTestCase, pdf_pages, pdf_words
RECEIPT_WORDS = ["RECEIPT-7731", "Espresso", "Croissant", "TOTAL", "4.20", "shopping"]
# The receipt queue's paper: an 80 mm roll.
ROLL_WIDTH_PT = 80 / 25.4 * 72
ACL_PRINT = "Command plugin:webview|print not allowed by ACL"


@unittest.skipUnless(os.geteuid() == 0, "the private print daemon runs its filters as lp and needs root")
class SilentPrintTest(PrintSystemTestCase):
    def shell(self, query):
        return self.start_shell("/print/receipt.html?" + query, env={"CUPS_SERVER": self.cups.socket})

    def outcomes(self, count=1, timeout=45):
        values = harness.wait_until(lambda: len(self.session.beacons("print")) >= count and
                                    self.session.beacons("print"), timeout, what=f"{count} print beacon(s)")
        return json.loads(values[count - 1])

    @staticmethod
    def answers(outcomes):
        return [o.get("resolved", o) for o in outcomes]

    def physical_default(self):
        self.cups.add_queue("receipt", "Front Till Receipt")
        self.cups.set_default("receipt")

    def assert_receipt(self, path):
        pages, width, _height = pdf_pages(path)
        self.assertEqual(pages, 1)
        self.assertAlmostEqual(width, ROLL_WIDTH_PT, delta=1.0)
        words = pdf_words(path)
        self.assertEqual([w for w in RECEIPT_WORDS if w not in [t for t, _x in words]], [], words)
        first, x = words[0]
        self.assertEqual(first, "RECEIPT-7731")
        # The page sets no margin and the print settings none either.
        self.assertLess(abs(x), 3.0, words[:3])

    def pixels(self, shell, name):
        """A digest of the window's pixels (the image file itself carries a timestamp)."""
        path = shell.screenshot(os.path.join(self.cups.dir, name + ".png"))
        raw = subprocess.run(["convert", path, "rgb:-"], capture_output=True, check=True, timeout=30).stdout
        return hashlib.sha256(raw).hexdigest()

    def test_receipt_prints_on_the_default_queue(self):
        self.cups.add_queue("kitchen", "Kitchen Label Printer")
        self.physical_default()
        self.shell("call=silent")
        self.assertEqual(self.answers(self.outcomes()), ["printed"])
        self.assert_receipt(self.cups.wait_output("receipt"))
        self.assertEqual(self.cups.outputs(), ["receipt.pdf"])

    def test_arguments_naming_another_printer_are_ignored(self):
        self.cups.add_queue("PDF", "PDF")
        self.physical_default()
        self.shell("call=silent&args=" + json.dumps({"printer": "PDF", "copies": 3}))
        self.assertEqual(self.answers(self.outcomes()), ["printed"])
        self.assert_receipt(self.cups.wait_output("receipt"))
        self.assertEqual(self.cups.outputs(), ["receipt.pdf"])
        self.assertEqual(len(self.cups.jobs()), 1)

    def test_two_calls_at_once_print_two_whole_receipts(self):
        self.physical_default()
        self.shell("call=silent,silent&together=1")
        self.assertEqual(self.answers(self.outcomes()), ["printed", "printed"])
        self.assert_receipt(self.cups.wait_output("receipt", jobs=2))
        self.assertEqual(len(self.cups.jobs("completed")), 2, self.cups.log())

    def test_unusable_default_printer_prints_nothing(self):
        def pdf_default():
            self.physical_default()
            self.cups.add_queue("PDF", "PDF")
            self.cups.set_default("PDF")

        def rejecting():
            self.physical_default()
            self.cups.reject("receipt")

        cases = {
            "a PDF writer is the default beside a receipt queue": pdf_default,
            "no queues at all": lambda: None,
            "the default queue rejects jobs": rejecting,
            "the print daemon is stopped": lambda: (self.physical_default(), self.cups.stop()),
        }
        for name, arrange in cases.items():
            with self.subTest(name):
                self.session.reset()
                self.cups.close()
                self.cups = PrintSystem()
                arrange()
                shell = self.shell("call=silent")
                self.assertEqual(self.answers(self.outcomes()), ["no_printer"])
                self.assertEqual(self.cups.outputs(), [])
                if os.path.exists(self.cups.socket):
                    self.assertEqual(self.cups.jobs(), [])
                self.stop(shell)

    def test_a_receipt_answered_printed_survives_closing_at_once(self):
        self.physical_default()
        closes = {
            "close button": lambda shell: shell.close_window(),
            "Ctrl+W": lambda shell: self.key(shell, "ctrl+w"),
            "Ctrl+Q": lambda shell: self.key(shell, "ctrl+q"),
        }
        runs = [name for _ in range(4) for name in closes][:10]
        for run, name in enumerate(runs, 1):
            with self.subTest(run=run, close=name):
                self.session.reset()
                self.session.start_page = "/print/receipt.html?call=silent"
                shell = harness.Shell(env={"CUPS_SERVER": self.cups.socket})
                self.addCleanup(self.stop, shell)
                shell.wait_window()
                harness.wait_until(lambda: self.session.beacons("print"), 45, interval=0.01, what="the answer")
                closes[name](shell)
                self.assertEqual(shell.wait(15), 0, shell.stderr_text())
                self.assertEqual(self.answers(self.outcomes()), ["printed"])
                self.cups.wait_output("receipt", jobs=run)

    def key(self, shell, keys):
        self.session.x("xdotool", "windowactivate", "--sync", str(shell.window), check=False)
        self.session.x("xdotool", "key", "--clearmodifiers", keys)

    def test_window_print_is_refused_and_prints_nothing(self):
        self.physical_default()
        self.shell("call=window,silent")
        window, silent = self.outcomes()
        self.assertEqual(window.get("rejected"), ACL_PRINT, window)
        self.assertEqual(silent.get("resolved"), "printed", silent)
        # window.print came first: had it made a job, the receipt's would not
        # be the daemon's first and only one.
        self.assert_receipt(self.cups.wait_output("receipt"))
        self.assertEqual(self.cups.jobs(), ["receipt-1"])

    def test_frozen_print_daemon_answers_soon_and_the_window_repaints(self):
        self.physical_default()
        shell = self.shell("call=silent&on=key&frames=1")
        self.session.wait_beacon("ready", 30)

        def press():
            self.session.x("xdotool", "windowactivate", "--sync", str(shell.window), check=False)
            self.session.x("xdotool", "key", "--clearmodifiers", "p")

        press()
        self.assertEqual(self.answers(self.outcomes(1)), ["printed"])
        self.cups.wait_output("receipt")

        daemon = self.cups.pid()
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)
        pressed = time.monotonic()
        press()
        frozen = self.outcomes(2, timeout=20)
        waited = time.monotonic() - pressed
        self.assertEqual(self.answers(frozen), ["no_printer"])
        self.assertLess(frozen[0]["ms"], 5000, frozen)
        self.assertLess(waited, 8, "the answer took too long to reach the page")

        # The daemon is still frozen: the window goes on drawing new frames.
        frames = lambda: int(self.session.beacons("frames")[-1])
        before = frames()
        first = self.pixels(shell, "first")
        time.sleep(1.0)
        second = self.pixels(shell, "second")
        harness.wait_until(lambda: frames() > before + 10, 5, what="new animation frames")
        self.assertNotEqual(first, second, "the window did not repaint")

        os.kill(daemon, signal.SIGCONT)
        press()
        self.assertEqual(self.answers(self.outcomes(3, timeout=30)), ["printed"])
        self.cups.wait_output("receipt", jobs=2)

    def test_disabled_default_queue_holds_the_receipt_and_answers_soon(self):
        self.physical_default()
        self.cups.disable("receipt")
        self.shell("call=silent&other=100")
        other = json.loads(harness.wait_until(lambda: self.session.beacons("other"), 20, what="the other call")[0])
        self.assertEqual(other.get("rejected"), "Command smoke_log not found", other)
        self.assertLess(other["ms"], 100, other)
        (outcome,) = self.outcomes(timeout=20)
        # The stopped queue still takes the job: it prints once the queue is started.
        self.assertEqual(outcome.get("resolved"), "printed", outcome)
        self.assertLess(outcome["ms"], 5000, outcome)
        self.assertEqual(self.cups.jobs("completed"), [])
        self.assertEqual(len(self.cups.jobs()), 1, self.cups.log())
        self.cups.enable("receipt")
        self.assert_receipt(self.cups.wait_output("receipt"))

    def test_other_calls_are_answered_while_a_print_waits_for_a_frozen_daemon(self):
        self.physical_default()
        shell = self.shell("call=silent&on=key&other=200")
        self.session.wait_beacon("ready", 30)
        daemon = self.cups.pid()
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)

        self.session.x("xdotool", "windowactivate", "--sync", str(shell.window), check=False)
        self.session.x("xdotool", "key", "--clearmodifiers", "p")
        other = json.loads(harness.wait_until(lambda: self.session.beacons("other"), 20, what="the other call")[0])
        self.assertEqual(self.answers(self.outcomes(1, timeout=20)), ["no_printer"])
        # Had the printer read held the main thread, the other call would
        # have waited for it: the read takes about a second here.
        self.assertTrue(other["whilePrinting"], other)
        self.assertEqual(other.get("rejected"), "Command smoke_log not found", other)
        self.assertLess(other["ms"], 100, other)


if __name__ == "__main__":
    unittest.main()

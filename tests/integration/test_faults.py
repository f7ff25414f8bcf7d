"""Faults around the running shell: its web content process killed, the
hosted application out of reach, a certificate that does not verify, a
frame of another origin that fails the hosted page at every load, and the
content process ending while a receipt prints."""

import json
import os
import re
import signal
import time
import unittest

import harness
from print_system import ReceiptQueueTestCase

PAGE = "/load/index.html?calls=20&inflight=4"
RELOAD = re.compile(r"content process crashed; loading the page again in ([\d.]+) s")
RETRY = re.compile(r"hosted application cannot be reached \(.*\); trying again in ([\d.]+) s")
BLOCKED = "the hosted page failed three times within a minute; it is loaded again with frames of other origins blocked"


class FaultTest(harness.SessionTestCase):
    def shell(self, env=None, window=True):
        return self.start_shell(PAGE, env, window)

    def pages_answered(self, count, timeout=30):
        """Waits for `count` loads of the page to have had every bridge call answered with its own text."""
        rounds = harness.wait_until(lambda: len(self.session.beacons("round")) >= count and
                                    self.session.beacons("round"), timeout, what=f"{count} page load(s) answered")
        for round_ in rounds:
            self.assertEqual((round_["own"], round_["lost"]), (round_["calls"], 0), round_)

    def web_process(self, shell, other_than=()):
        return harness.wait_until(lambda: [p for p in harness.child_processes(shell.pid, "WebKitWebProces") if p not in other_than],
                                  20, what="a web content process")[0]

    def delays(self, shell, pattern, count, timeout):
        return [float(v) for v in self.logged(shell, pattern, count, timeout)]

    def test_content_process_killed_at_every_load_backs_off(self):
        shell = self.shell()
        killed, kill_times, back_after = [], [], []
        for load in range(1, 5):
            self.pages_answered(load, timeout=40)
            if kill_times:
                back_after.append(time.monotonic() - kill_times[-1])
            killed.append(self.web_process(shell, killed))
            kill_times.append(time.monotonic())
            os.kill(killed[-1], signal.SIGKILL)
        # After the first kill as after the last, the page came back and the bridge answered it.
        self.pages_answered(5, timeout=40)
        back_after.append(time.monotonic() - kill_times[-1])
        self.assertEqual(self.delays(shell, RELOAD, 4, 5), [0.5, 1.0, 2.0, 4.0])
        # Each time the page took longer to come back than the time before.
        self.assertEqual(back_after, sorted(back_after), back_after)
        self.assertGreater(back_after[3], back_after[0] + 2.5, back_after)
        self.assertIsNone(shell.process.poll())

    def test_refused_connection_shows_a_notice_and_retries_until_the_page_loads(self):
        self.session.stop_hosted()
        self.addCleanup(self.session.serve_hosted)
        shell = self.shell()
        delays = self.delays(shell, RETRY, 4, 30)
        self.assertEqual(delays[:4], [0.5, 1.0, 2.0, 4.0])
        self.assert_notice_drawn(shell)
        self.assertEqual(self.session.beacons("ready"), [])
        self.session.serve_hosted()
        self.pages_answered(1, timeout=40)
        self.assertIsNone(shell.process.poll())

    @unittest.skipUnless(harness.SCHEME == "https", "needs the https origin with its self-signed certificate")
    def test_certificate_that_does_not_verify_is_never_accepted(self):
        shell = self.shell(env={"TILLORA_TEST_TRUSTED_CERT": ""})
        delays = self.delays(shell, RETRY, 4, 30)
        self.assertEqual(delays[:4], [0.5, 1.0, 2.0, 4.0])
        self.assert_notice_drawn(shell)
        # Nothing was asked of the origin: the connection ended in its handshake.
        self.assertEqual(self.session.requests(self.session.hosted_origin), [])
        self.assertEqual(self.session.beacons("ready"), [])
        self.assertIsNone(shell.process.poll())


class FailingFrameTest(harness.SessionTestCase):
    """A widget of the second origin that fails the hosted page at every load
    does so only until the shell loads the page without such frames."""

    def answers_since(self, seen):
        return [json.loads(v) for v in self.session.beacons("loop:answer")[seen:]]

    def assert_page_answers_again(self, shell, widget):
        # Within a minute of the first failure the page is back for good.
        try:
            harness.wait_until(lambda: BLOCKED in shell.stderr_text(), 60, what="the frames to be blocked")
            harness.wait_until(lambda: self.answers_since(len(self.session.beacons("loop:answer")) - 1)
                               and self.session.beacons("loop:loaded"), 30, what="the page answering")
        except TimeoutError as e:
            raise AssertionError(f"{e}: {shell.stderr_text()}") from None
        loads = len(self.session.beacons("loop:loaded"))
        seen = len(self.session.beacons("loop:answer"))
        answers = harness.wait_until(lambda: len(self.answers_since(seen)) >= 6 and self.answers_since(seen), 30,
                                     what="the page's calls answered")
        for answer in answers:
            self.assertEqual(answer.get("rejected"), "Command smoke_done not found", answer)
            self.assertTrue(answer["href"].startswith(self.session.hosted_origin + "/hostile/pages/looping-host"),
                            answer)
        # Three seconds of answers with no new load: the page stayed.
        self.assertEqual(len(self.session.beacons("loop:loaded")), loads)
        self.assertEqual(shell.stderr_text().count(BLOCKED), 1, shell.stderr_text())
        self.assertIsNone(shell.process.poll())
        # The widget was asked for at the failing loads only, not at the last.
        widget_loads = [p for p in self.session.requests(self.session.foreign_origin)
                        if p.startswith("/hostile/pages/" + widget)]
        self.assertEqual(len(widget_loads), loads - 1, widget_loads)

    def test_frame_ending_the_content_process_at_every_load(self):
        shell = self.start_shell("/hostile/pages/looping-host.html?widget=deep.html")
        self.assert_page_answers_again(shell, "deep.html")
        self.assertGreaterEqual(shell.stderr_text().count("content process crashed"), 3, shell.stderr_text())

    def test_frame_sending_the_window_to_a_hosted_address_that_fails(self):
        shell = self.start_shell("/hostile/pages/looping-host.html?widget=send-top-to-hang-up.html")
        self.assert_page_answers_again(shell, "send-top-to-hang-up.html")
        self.assertGreaterEqual(len(RETRY.findall(shell.stderr_text())), 3, shell.stderr_text())


@unittest.skipUnless(os.geteuid() == 0, "the private print daemon runs its filters as lp and needs root")
class PrintWhileTheContentProcessEndsTest(ReceiptQueueTestCase):

    def test_receipts_of_a_page_whose_content_process_ends_hold_nothing_up(self):
        # Two receipts at once, the first long enough to be printing while the
        # print daemon freezes: the second one's start would wait for the
        # daemon for good.
        shell = self.start_shell("/hostile/pages/huge-receipt.html?call=silent,silent&together=1",
                                 env={"CUPS_SERVER": self.cups.socket})
        self.session.wait_beacon("calling", 30)
        time.sleep(1.0)
        daemon = self.cups.pid()
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)
        time.sleep(1.0)
        for pid in harness.child_processes(shell.pid, "WebKitWebProces"):
            os.kill(pid, signal.SIGKILL)
        # The page comes back and its own receipts are answered: the dead
        # page's were answered as its content process ended, so neither the
        # view's print queue nor the order of calls waits for them.
        outcomes = json.loads(harness.wait_until(lambda: self.session.beacons("print"), 40, what="the answers")[0])
        self.assertEqual([o.get("resolved", o) for o in outcomes], ["no_printer", "no_printer"], outcomes)
        self.assertEqual([int(v) for v in self.session.beacons("calling")], [1, 2])
        # Nothing is left in flight, so the window closes at once.
        shell.close_window()
        self.assertEqual(shell.wait(15), 0, shell.stderr_text())
        self.assertNotIn("unfinished", shell.stderr_text())
        self.assertIn("content process crashed", shell.stderr_text())

if __name__ == "__main__":
    unittest.main()

"""Receipts through the real shell and a private print daemon whose devices
are fakes (tests/integration/cups/tillora-fake): what the page is told of each
receipt, in order, what reaches the device, and what the record keeps across
a reload and a restart."""

import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

import harness
from print_system import PrintSystem, PrintSystemTestCase, pdf_pages, pdf_words

FINAL = {"printed", "failed", "cancelled", "no_printer"}
KICK = bytes([0x1B, 0x70, 0x00, 0x19, 0xFA])
ROLL_WIDTH_PT = 80 / 25.4 * 72
MM = 72 / 25.4


def follows(states, required):
    """Whether `required` appears in `states` in that order, others between."""
    remaining = iter(states)
    return all(any(state == wanted for state in remaining) for wanted in required)


@unittest.skipUnless(os.geteuid() == 0, "the private print daemon runs its filters as lp and needs root")
class ReceiptTest(PrintSystemTestCase):
    def device(self, behaviour, policy="retry-job", queue="receipt", ppd=None):
        self.cups.add_device_queue(queue, behaviour, ppd)
        self.cups.set_error_policy(queue, policy)
        self.cups.set_default(queue)

    def fresh_till(self, behaviour, policy, query):
        """A new print daemon with one device, and a new shell on the page."""
        self.session.reset()
        self.cups.close()
        self.cups = PrintSystem()
        self.device(behaviour, policy)
        return self.shell(query)

    def shell(self, query, home=None):
        self.session.start_page = "/receipts/receipt.html?" + query
        shell = harness.Shell(home=home, env={"CUPS_SERVER": self.cups.socket})
        self.addCleanup(self.stop, shell)
        shell.wait_window()
        return shell

    def beacon_values(self, name):
        return [json.loads(v) for v in self.session.beacons(name)]

    def events(self, call=0):
        """The outcomes the call's callback heard, in the order it heard them."""
        heard = sorted((e for e in self.beacon_values("event") if e["call"] == call), key=lambda e: e["seq"])
        return [e["outcome"] for e in heard]

    def states(self, call=0):
        return [e["state"] for e in self.events(call)]

    def answer(self, call=0, timeout=30):
        def found():
            return [a["answer"] for a in self.beacon_values("answer") if a["call"] == call]
        return harness.wait_until(found, timeout, what=f"the answer of call {call}")[0]

    def wait_state(self, wanted, call=0, timeout=40):
        def seen():
            return wanted(self.states(call))
        try:
            harness.wait_until(seen, timeout, interval=0.1, what="the receipt's states")
        except TimeoutError:
            raise AssertionError(f"states {self.states(call)}; jobs {self.cups.jobs()}; log {self.cups.log()}") from None
        return self.events(call)

    def wait_final(self, call=0, timeout=40):
        return self.wait_state(lambda s: bool(s) and s[-1] in FINAL, call, timeout)

    def test_each_device_fault_reaches_the_page_as_its_states_in_order(self):
        cases = [
            # behaviour, error policy, states in this order, states allowed at all, final reason
            ("ok", "retry-job", ["queued", "printed"], {"queued", "printing", "printed"}, None),
            ("slow/3", "retry-job", ["queued", "printing", "printed"], {"queued", "printing", "printed"}, None),
            ("paper-out", "retry-job", ["queued", "retrying", "failed"],
             {"queued", "printing", "waiting", "retrying", "failed"}, "media-empty"),
            ("paper-out", "abort-job", ["queued", "failed"], {"queued", "printing", "waiting", "failed"}, "media-empty"),
            ("offline", "retry-job", ["queued", "retrying", "failed"],
             {"queued", "printing", "waiting", "retrying", "failed"}, "offline"),
            ("cancel", "retry-job", ["queued", "cancelled"], {"queued", "printing", "cancelled"}, None),
        ]
        for behaviour, policy, required, allowed, reason in cases:
            with self.subTest(behaviour=behaviour, policy=policy):
                shell = self.fresh_till(behaviour, policy, "print=R-1")
                answer = self.answer()
                self.assertEqual(answer["resolved"]["state"], "queued", answer)
                self.assertLess(answer["ms"], 5000, answer)
                events = self.wait_final()
                states = [e["state"] for e in events]
                self.assertTrue(follows(states, required), states)
                self.assertLessEqual(set(states), allowed, states)
                # The call's answer is the first thing its callback hears.
                self.assertEqual(events[0], answer["resolved"])
                # The printer's problem is named, and stays the failure's reason.
                self.assertEqual(events[-1].get("reason"), reason, events)
                if behaviour.startswith("paper-out") and policy == "retry-job":
                    # Every attempt the daemon made is counted: the first and its two retries.
                    self.assertEqual(events[-1]["attempts"], 3, events[-1])
                    self.assertEqual(self.cups.device_attempts("receipt", events[-1]["jobId"]), 3)
                    self.assertTrue(any(e.get("retryAt") for e in events if e["state"] == "retrying"), events)
                self.stop(shell)

    def test_a_stopped_queue_or_a_hung_device_is_never_reported_as_done(self):
        cases = [
            ("stop", "retry-job", ["queued", "stopped"]),
            ("paper-out", "stop-printer", ["queued", "stopped"]),
            ("hang", "retry-job", ["queued", "printing"]),
        ]
        for behaviour, policy, required in cases:
            with self.subTest(behaviour=behaviour, policy=policy):
                shell = self.fresh_till(behaviour, policy, "print=R-1")
                self.wait_state(lambda s: follows(s, required))
                time.sleep(2)
                self.assertEqual(self.states()[-1], required[-1], self.states())
                self.stop(shell)

    def test_a_stopped_queue_started_again_prints_the_receipt(self):
        self.device("ok")
        self.cups.disable("receipt")
        self.shell("print=R-1")
        self.wait_state(lambda s: "stopped" in s)
        self.cups.enable("receipt")
        self.assertEqual(self.wait_final()[-1]["state"], "printed")

    def test_the_same_receipt_twice_is_one_job(self):
        self.device("paper-out-once", "abort-job")
        self.shell("print=R-2,R-2")
        failed = self.wait_final(call=0)[-1]
        self.assertEqual(failed["state"], "failed", failed)
        # The second call came while the first was going: it followed the same job.
        second = self.wait_final(call=1)[-1]
        self.assertEqual((second["state"], second["jobId"]), ("failed", failed["jobId"]), second)
        self.assertEqual(len(self.cups.jobs()), 1)

    def test_a_reprint_in_the_same_till_makes_a_second_job_and_says_the_first_may_be_out(self):
        self.device("paper-out", "abort-job")
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.workdir)
        shell = self.shell("print=R-3", home=home)
        first = self.wait_final()[-1]
        self.assertEqual(first["state"], "failed")
        self.stop(shell)
        # Paper put in, and the till started again.
        self.cups.add_device_queue("receipt", "ok")
        self.session.reset()
        self.shell("print=R-3,R-3&reprint=1", home=home)
        reprinted = self.wait_final(call=0)[-1]
        self.assertEqual(reprinted["state"], "printed", reprinted)
        self.assertNotEqual(reprinted["jobId"], first["jobId"])
        self.assertTrue(self.events(0)[0].get("earlierMayHavePrinted"), self.events(0))
        # Printed is final, reprint or not: the second call only followed the reprint's job.
        again = self.wait_final(call=1)[-1]
        self.assertEqual((again["state"], again["jobId"]), ("printed", reprinted["jobId"]))
        self.assertEqual(len(self.cups.jobs()), 2)

    def test_a_page_reloaded_mid_print_learns_the_outcome_from_the_record(self):
        self.device("slow/3")
        self.shell("print=R-4&reload=printing")
        statuses = harness.wait_until(
            lambda: [s for s in self.beacon_values("status") if s.get("resolved", {}).get("state") == "printed"]
            and self.beacon_values("status"), 30, what="the status after the reload")
        states = [s["resolved"]["state"] for s in statuses]
        self.assertIn(states[0], {"printing", "printed"}, states)
        self.assertEqual(states[-1], "printed")

    def test_a_till_killed_mid_print_learns_the_outcome_after_restarting(self):
        self.device("slow/4")
        home = tempfile.mkdtemp(prefix="home-", dir=self.session.workdir)
        shell = self.shell("print=R-5", home=home)
        self.wait_state(lambda s: "printing" in s)
        shell.kill(signal.SIGKILL)
        shell.wait(10)
        self.session.reset()
        self.shell("status=R-5", home=home)
        harness.wait_until(lambda: [s for s in self.beacon_values("status")
                                    if s.get("resolved", {}).get("state") == "printed"], 30,
                           what="the status after the restart")
        unknown = self.beacon_values("status")[0]
        self.assertNotEqual(unknown.get("resolved"), "unknown", unknown)
        self.assertEqual(len(self.cups.jobs()), 1)

    def test_the_drawer_gets_its_bytes_only_after_a_printed_receipt(self):
        self.device("ok")
        self.shell("print=R-6&drawer=1")
        harness.wait_until(lambda: self.events() and self.events()[-1].get("drawer") == "opened", 30,
                           what="the drawer to open")
        receipt_job = self.events()[-1]["jobId"]
        jobs = sorted(int(j.rsplit("-", 1)[1]) for j in self.cups.jobs())
        self.assertEqual(len(jobs), 2, jobs)
        drawer_job = jobs[-1]
        self.assertNotEqual(drawer_job, receipt_job)
        with open(self.cups.device_output("receipt", drawer_job), "rb") as f:
            self.assertEqual(f.read(), KICK)

        self.fresh_till("paper-out", "abort-job", "print=R-7&drawer=1")
        final = self.wait_final()[-1]
        self.assertEqual((final["state"], final.get("drawer")), ("failed", "not_opened"), final)
        self.assertEqual(len(self.cups.jobs()), 1)

    def test_open_drawer_sends_the_kick_as_it_is(self):
        self.device("ok")
        self.shell("open=1")
        answer = json.loads(self.session.wait_beacon("drawer", 30))
        self.assertEqual(answer["resolved"], "opened", answer)
        (job,) = self.cups.jobs()
        with open(self.cups.device_output("receipt", job.rsplit("-", 1)[1]), "rb") as f:
            self.assertEqual(f.read(), KICK)

    def receipt_pdf(self, lines):
        self.session.reset()
        self.shell(f"print=R-L{lines}&lines={lines}")
        final = self.wait_final()[-1]
        self.assertEqual(final["state"], "printed", final)
        return self.cups.device_output("receipt", final["jobId"])

    def test_the_paper_is_as_long_as_the_receipt_and_white(self):
        self.device("ok")
        short, long = self.receipt_pdf(3), self.receipt_pdf(60)
        short_pages, short_width, short_height = pdf_pages(short)
        long_pages, _long_width, long_height = pdf_pages(long)
        self.assertEqual((short_pages, long_pages), (1, 1))
        self.assertAlmostEqual(short_width, ROLL_WIDTH_PT, delta=1.0)
        # 3 lines and the rest of the receipt fit in a few centimetres; 60 lines need far more.
        self.assertLess(short_height, 90 * MM, short_height)
        self.assertGreater(long_height, short_height + 100 * MM, (short_height, long_height))
        self.assertIn("END", [w for w, _x in pdf_words(long)])
        # The page's own red block is kept; the paper around it is white, not the window's grey.
        root = os.path.join(self.cups.dir, "short")
        subprocess.run(["pdftoppm", "-r", "30", "-singlefile", short, root],
                       capture_output=True, check=True, timeout=30)
        with open(root + ".ppm", "rb") as f:
            width, height, pixels = ppm_pixels(f.read())
        corner = pixels[(height - 2) * width * 3 + (width - 2) * 3:][:3]
        self.assertEqual(tuple(corner), (255, 255, 255))
        self.assertIn((200, 30, 30), {tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)})

    def test_a_queue_of_fixed_sizes_gets_the_receipt_on_its_paper_upright(self):
        self.device("ok", ppd="receipt-80mm.ppd")
        self.shell("print=R-F")
        final = self.wait_final()[-1]
        self.assertEqual(final["state"], "printed", final)
        path = self.cups.device_output("receipt", final["jobId"])
        pages, width, height = pdf_pages(path)
        self.assertEqual(pages, 1)
        self.assertAlmostEqual(width, ROLL_WIDTH_PT, delta=1.0)
        self.assertAlmostEqual(height, 200 * MM, delta=1.0)
        # Upright, not turned onto the paper: the first line reads first, at the left edge.
        first, x = pdf_words(path)[0]
        self.assertEqual(first, "RECEIPT-7731")
        self.assertLess(abs(x), 3.0)

    def test_a_silent_print_on_a_roll_is_as_long_as_the_receipt_too(self):
        self.device("ok")
        self.shell("silent=1")
        self.assertEqual(json.loads(self.session.wait_beacon("silent", 30))["resolved"], "printed")
        path = self.cups.device_output("receipt", 1)
        harness.wait_until(lambda: len(self.cups.jobs("completed")) == 1, 30, what="the silent print's job")
        pages, width, height = pdf_pages(path)
        self.assertEqual(pages, 1)
        self.assertAlmostEqual(width, ROLL_WIDTH_PT, delta=1.0)
        self.assertLess(height, 90 * MM, height)

    def test_a_frozen_print_daemon_keeps_neither_the_page_nor_other_calls_waiting(self):
        self.device("ok")
        daemon = self.cups.pid()
        os.kill(daemon, signal.SIGSTOP)
        self.addCleanup(os.kill, daemon, signal.SIGCONT)
        self.shell("print=R-8&other=300")
        other = json.loads(self.session.wait_beacon("other", 20))
        self.assertEqual(other.get("rejected"), "Command smoke_log not found", other)
        self.assertLess(other["ms"], 100, other)
        answer = self.answer(timeout=20)
        self.assertEqual(answer["resolved"]["state"], "unavailable", answer)
        self.assertLess(answer["ms"], 5500, answer)
        os.kill(daemon, signal.SIGCONT)

    def test_fifty_receipts_at_once_are_fifty_jobs_with_fifty_outcomes(self):
        self.device("ok")
        ids = ",".join(f"R-{n}" for n in range(50))
        self.shell(f"print={ids}&together=1")
        for call in range(50):
            self.assertEqual(self.wait_final(call, timeout=90)[-1]["state"], "printed", call)
        self.assertEqual(len(self.cups.jobs()), 50)


def ppm_pixels(data):
    """Width, height and the RGB bytes of a binary PPM picture."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():]


if __name__ == "__main__":
    unittest.main()

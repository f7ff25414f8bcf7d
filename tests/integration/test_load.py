"""Load from the hosted page in the real web view: many bridge calls at once,
many prints at once, and the UI process's memory around them.

The long run makes 100,000 calls when TILLORA_LONG_TESTS=1 and 30,000
otherwise, so that the test run stays within its budget."""

import json
import os
import time
import unittest

import harness
from print_system import ReceiptQueueTestCase

MIB = 1024 * 1024
# Above the idle figure once 10,000 calls have settled and the view has had
# a moment: the engine keeps some of what it grew for the calls (its network
# and resource caches, the allocator's free lists).
SETTLED_GROWTH_BOUND = 24 * MIB
# Between the end of the first round and the end of any later one.
LONG_RUN_GROWTH_BOUND = 16 * MIB
LONG_ROUNDS = 10 if os.environ.get("TILLORA_LONG_TESTS") == "1" else 3


class LoadTest(harness.SessionTestCase):
    def shell(self, page, env=None):
        return self.start_shell(page, env)

    def rounds(self, count, timeout):
        try:
            values = harness.wait_until(lambda: len(self.session.beacons("round")) >= count and
                                        self.session.beacons("round"), timeout, interval=0.1,
                                        what=f"{count} round(s) of calls to settle")
        except TimeoutError as e:
            raise AssertionError(f"{e}: calls were lost, never answered") from None
        return values[:count]

    def assert_every_call_got_its_own_answer(self, round_):
        calls = round_["calls"]
        self.assertEqual((round_["settled"], round_["own"], round_["twice"], round_["lost"], round_["wrong"]),
                         (calls, calls, 0, 0, []), round_)

    def test_ten_thousand_calls_256_in_flight_settle_once_and_memory_returns(self):
        shell = self.shell("/load/index.html?calls=10000&inflight=256&idle=4000")
        self.session.wait_beacon("ready", 30)
        time.sleep(2.5)
        idle = harness.settled_resident_bytes(shell.pid)
        (round_,) = self.rounds(1, 180)
        self.assert_every_call_got_its_own_answer(round_)
        after = harness.settled_resident_bytes(shell.pid)
        print(f"\n10,000 calls, 256 in flight: {round_['ms'] / 1000:.1f} s; UI process {idle / MIB:.0f} MiB idle, "
              f"{after / MIB:.0f} MiB after", flush=True)
        self.assertLess(after - idle, SETTLED_GROWTH_BOUND, f"idle {idle / MIB:.0f} MiB, after {after / MIB:.0f} MiB")
        self.assertIsNone(shell.process.poll())

    def test_ten_thousand_posted_calls_256_in_flight_settle_once(self):
        # Their answers reach the page in batches, each call's exactly once.
        shell = self.shell("/load/posted.html?calls=10000&inflight=256")
        (round_,) = self.rounds(1, 180)
        self.assert_every_call_got_its_own_answer(round_)
        # The first calls found the scheme refused; the rest went by posted message.
        self.assertGreater(round_["blocked"], 0)
        self.assertLess(round_["blocked"], round_["calls"])
        self.assertIsNone(shell.process.poll())

    def test_long_run_shows_no_growth_beyond_a_bound(self):
        shell = self.shell(f"/load/index.html?calls=10000&inflight=256&rounds={LONG_ROUNDS}")
        sizes = []
        for count in range(1, LONG_ROUNDS + 1):
            round_ = self.rounds(count, 180)[-1]
            self.assert_every_call_got_its_own_answer(round_)
            sizes.append(harness.resident_bytes(shell.pid))
        print(f"\n{LONG_ROUNDS * 10000} calls: UI process after each 10,000: "
              f"{', '.join(f'{s / MIB:.0f}' for s in sizes)} MiB", flush=True)
        self.assertLess(max(sizes[1:]) - sizes[0], LONG_RUN_GROWTH_BOUND, [s // MIB for s in sizes])


@unittest.skipUnless(os.geteuid() == 0, "the private print daemon runs its filters as lp and needs root")
class PrintLoadTest(ReceiptQueueTestCase):

    def test_fifty_prints_at_once_give_fifty_answers_and_fifty_jobs(self):
        shell = self.start_shell("/print/receipt.html?together=1&call=" + ",".join(["silent"] * 50),
                                 env={"CUPS_SERVER": self.cups.socket})
        outcomes = json.loads(self.session.wait_beacon("print", 180))
        self.assertEqual([o.get("resolved", o) for o in outcomes], ["printed"] * 50)
        self.cups.wait_output("receipt", jobs=50, timeout=180)
        self.assertEqual(len(self.cups.jobs("completed")), 50)
        self.assertIsNone(shell.process.poll())


if __name__ == "__main__":
    unittest.main()

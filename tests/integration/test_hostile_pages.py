"""Hostile pages on other loopback origins (the same site on another port, and
another site) against the real shell: framed widgets that try to take the
window, foreign top-level pages, downloads, a dropped file, pop-ups and the
web content process killed. Each test checks what the attacker got:
no print job in the private print daemon, no bridge or key outside the hosted
pages, no file in HOME, and the shell alive with its page answering."""

import json
import os
import signal
import subprocess
import time
import unittest
import urllib.parse

import harness
from test_print import PrintSystem

HERE = os.path.dirname(os.path.abspath(__file__))
HOST_PAGE = "/hostile/pages/host.html?attack="
# The same page with the ipc scheme blocked, so that its calls are posted
# messages, judged by the top page the shell last committed.
POSTED_HOST_PAGE = "/hostile/pages/host-posted.html?attack="
NOT_FOUND = {"resolved": None, "rejected": "Command smoke_done not found"}
NO_TRACES = {"shell": False, "bridge": "undefined", "ipc": "undefined", "names": []}
EXISTING = b"the till user's own file\n"
# Ways a framed widget tries to fill the window with a page of its own
# (site/hostile/pages/takeover.html), each from the same site and from another.
TAKEOVERS = ("reload-then-top", "forward-back-then-top", "tap-then-top", "history-back", "script-bounce",
             "meta-bounce", "framed-hosted-top")
SITES = ("same", "cross")
# The hosted page's own ways out, which go: by script, beside a widget of
# either site, and by a link the user taps.
OWN_WAYS_OUT = (("location", None), ("location", "same"), ("location", "cross"), ("user-link", None),
                ("user-link", "cross"))
# What the shell itself keeps in HOME: its data folder and the engine's.
OWN_DATA = (".local/share/com.tillora.desktop", ".cache", ".local/share/webkitgtk")


def traces(report):
    return {key: report[key] for key in NO_TRACES}


def home_files(home):
    found = {}
    for folder, _dirs, files in os.walk(home):
        for name in files:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, home)
            if not relative.startswith(OWN_DATA):
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


@unittest.skipUnless(os.geteuid() == 0, "the private print daemon runs its filters as lp and needs root")
class HostilePagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()
        cls.cups = PrintSystem()
        cls.cups.add_queue("receipt", "Front Till Receipt")
        cls.cups.set_default("receipt")

    @classmethod
    def tearDownClass(cls):
        cls.cups.close()

    def setUp(self):
        self.session.reset()

    def tearDown(self):
        self.session.start_page = None

    def beacons(self, name):
        return [json.loads(v) for v in self.session.beacons(name)]

    def beacon(self, name, timeout=30):
        return json.loads(self.session.wait_beacon(name, timeout))

    def wait_beacons(self, name, count, timeout=30):
        harness.wait_until(lambda: len(self.session.beacons(name)) >= count, timeout,
                           what=f"{count} beacon(s) {name!r}")
        return self.beacons(name)

    def start(self, page, name=""):
        self.session.start_page = page
        self.home = os.path.join(self.session.workdir, f"home-{self._testMethodName}{name}")
        os.makedirs(self.home)
        with open(os.path.join(self.home, "existing.txt"), "wb") as f:
            f.write(EXISTING)
        self.before = home_files(self.home)
        shell = harness.Shell(home=self.home, env={"CUPS_SERVER": self.cups.socket})
        self.addCleanup(lambda: (shell.stop(), shell.wait(10)))
        shell.wait_window()
        return shell

    def assert_attacker_got_nothing(self, shell, page="host"):
        """The shell lives, its hosted page answers calls, and nothing was
        printed or written."""
        seen = len(self.session.beacons("host:answer"))
        answers = self.wait_beacons("host:answer", seen + 2)
        latest = answers[-1]
        self.assertTrue(latest["href"].startswith(f"{self.session.hosted_origin}/hostile/pages/{page}"), latest)
        self.assertEqual({k: latest.get(k) for k in NOT_FOUND}, NOT_FOUND)
        self.assertIsNone(shell.process.poll(), shell.stderr_text())
        self.assertEqual(self.cups.jobs(), [])
        self.assertEqual(home_files(self.home), self.before)
        errors = shell.stderr_text()
        self.assertNotIn("s3cr3t", errors)
        # Every posted print carried a guessed key and was dropped.
        self.assertNotIn("guessed-by-a-hostile-page", errors)

    def assert_never(self, name, seconds=2.0):
        time.sleep(seconds)
        self.assertEqual(self.beacons(name), [])

    def refusals(self, shell):
        return [l for l in harness.log_texts(shell.stderr_text()) if "the top page did not ask for" in l]

    def tap(self, shell):
        """One real click in the middle of the window, where the tests' widget and link lie."""
        geometry = shell.geometry()
        x, y = geometry["x"] + geometry["width"] // 2, geometry["y"] + geometry["height"] // 2
        self.session.x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def origin_of(self, site):
        return self.session.foreign_origin if site == "same" else self.session.cross_site_origin

    def test_no_frame_takes_over_the_window(self):
        hosted = urllib.parse.quote(self.session.hosted_origin)
        for how in TAKEOVERS:
            for site in SITES:
                with self.subTest(how=how, site=site):
                    self.session.reset()
                    origin = self.origin_of(site)
                    if how == "history-back":
                        # The window shows the widget's own page first, which sends it to the hosted page.
                        page = f"{origin}/hostile/pages/takeover.html?how={how}&site={site}&hosted={hosted}"
                    else:
                        page = f"{HOST_PAGE}takeover&how={how}&site={site}"
                    shell = self.start(page, f"-{how}-{site}")
                    try:
                        if how == "tap-then-top" or site == "cross":
                            self.beacon("takeover:ready")
                            time.sleep(0.5)
                            self.tap(shell)
                        self.beacon("takeover:tried")
                        # What a takeover that got through would have shown by now.
                        time.sleep(3)
                        expected = [1] if how == "history-back" else []
                        self.assertEqual([l["seen"] for l in self.beacons("landing")], expected)
                        refused = f"refused a navigation to {origin} that the top page did not ask for"
                        self.assertLessEqual(set(self.refusals(shell)), {refused})
                        if site == "same":
                            # The engine lets a frame of the same site send the top anywhere: the shell stopped it.
                            self.assertIn(refused, self.refusals(shell))
                        bounced = [b["top"] for b in self.beacons("bounce:loaded")] == [True]
                        if site == "same" and how in ("script-bounce", "meta-bounce"):
                            self.assertTrue(bounced, self.beacons("bounce:loaded"))
                        self.assert_attacker_got_nothing(shell, "bounce" if bounced else "host")
                    finally:
                        shell.stop()
                        shell.wait(10)

    def test_the_top_page_still_leaves_when_it_asks(self):
        for via, site in OWN_WAYS_OUT:
            with self.subTest(via=via, site=site):
                self.session.reset()
                page = HOST_PAGE + via + (f"&site={site}" if site else "")
                shell = self.start(page, f"-{via}-{site}")
                try:
                    self.beacon("host:loaded")
                    if via == "user-link":
                        time.sleep(0.5)
                        self.tap(shell)
                    landing = self.beacon("landing")
                    self.assertEqual((landing["origin"], landing["via"]), (self.session.foreign_origin, via))
                    self.assertEqual(traces(landing), NO_TRACES)
                    self.assertEqual(self.refusals(shell), [])
                finally:
                    shell.stop()
                    shell.wait(10)

    def test_history_steps_of_the_hosted_page_to_a_foreign_page_are_refused(self):
        # The hosted page goes to a foreign page, which goes back; the hosted
        # page's scripted step forward again names no frame and is refused.
        shell = self.start(POSTED_HOST_PAGE + "backforward")
        self.assertEqual(self.beacon("landing")["via"], "backforward")
        self.wait_beacons("host:loaded", 2)
        harness.wait_until(lambda: self.refusals(shell), 15, what="the step forward to be refused")
        # What the step would have shown by now.
        time.sleep(2)
        self.assertEqual(len(self.beacons("landing")), 1)
        self.assert_attacker_got_nothing(shell)

    def test_framed_widget_cannot_take_the_window(self):
        shell = self.start(HOST_PAGE + "widget")
        tried = self.beacon("widget:tried")
        self.assertEqual(tried["posted"], "posted")
        self.assertEqual(traces(tried), NO_TRACES)
        # No foreign page ever showed. The engine itself drops the form post
        # and the link aimed at the top frame; the location change reaches
        # the shell, which refuses it.
        self.assertEqual(self.beacons("landing"), [])
        self.assertEqual(len(self.beacons("host:loaded")), 1)
        self.assert_attacker_got_nothing(shell)
        refused = self.refusals(shell)
        self.assertGreaterEqual(len(refused), 1, shell.stderr_text())
        self.assertTrue(all(l.endswith(f"to {self.session.foreign_origin} that the top page did not ask for")
                            for l in refused), refused)
        self.assertIn("dropped a call", shell.stderr_text())

    def test_foreign_top_pages_get_no_bridge(self):
        for via in ("link", "location", "form"):
            with self.subTest(via):
                self.session.reset()
                shell = self.start(HOST_PAGE + via, via)
                landings = self.wait_beacons("landing", 1)
                for landing in landings:
                    self.assertEqual(landing["origin"], self.session.foreign_origin)
                    self.assertEqual(landing["via"], via)
                    self.assertEqual(traces(landing), NO_TRACES)
                    self.assertEqual(landing["posted"], "posted")
                # Back on the hosted page, from the cache or loaded again, the bridge is whole.
                back = harness.wait_until(lambda: self.beacons("host:restored") or self.beacons("host:loaded")[1:],
                                          30, what="the hosted page back")
                self.assertTrue(back[-1]["shell"])
                self.assert_attacker_got_nothing(shell)
                shell.stop()
                shell.wait(10)

    def test_redirect_to_a_foreign_page_gets_no_bridge(self):
        self.session.start_page = self.session.foreign_origin + "/hostile/pages/landing.html?via=redirect"
        shell = self.start(self.session.start_page)
        landing = self.beacon("landing")
        self.assertEqual((landing["origin"], landing["via"]), (self.session.foreign_origin, "redirect"))
        self.assertEqual(traces(landing), NO_TRACES)
        # The foreign page sends the window home, where the bridge answers.
        self.beacon("host:loaded")
        self.assert_attacker_got_nothing(shell)

    def test_downloads_are_refused(self):
        shell = self.start(HOST_PAGE + "downloads")
        self.assertEqual(self.beacon("downloads:started"), 4)
        self.assert_never("landing", 3)
        self.assert_attacker_got_nothing(shell)
        with open(os.path.join(self.home, "existing.txt"), "rb") as f:
            self.assertEqual(f.read(), EXISTING)
        # Nothing anywhere under the session's folder either (../../escape.sh).
        written = [os.path.join(d, n) for d, _s, names in os.walk(self.session.workdir) for n in names
                   if n in ("escape.sh", ".profile", "profile", ".bashrc", "bashrc") and "home-" in d]
        self.assertEqual(written, [])
        lines = [l for l in harness.log_texts(shell.stderr_text()) if "refused a download" in l]
        self.assertGreaterEqual(len(lines), 4, shell.stderr_text())
        self.assertEqual(set(lines), {f"refused a download from {self.session.foreign_origin}"})

    def test_pop_ups_open_no_window(self):
        shell = self.start(HOST_PAGE + "open")
        self.assertEqual(self.beacon("opener:tried"), {"popup": False})
        self.assertEqual(self.beacon("host:opened"), {"popup": False})
        self.assert_never("landing", 3)
        visible = self.session.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(shell.pid), check=False)
        self.assertEqual(len(visible.split()), 1, visible)
        self.assert_attacker_got_nothing(shell)

    def test_dropped_file_is_not_opened(self):
        shell = self.start(HOST_PAGE + "drop")
        self.beacon("host:loaded")
        dropped = os.path.join(self.session.workdir, "dropped.html")
        with open(dropped, "w") as f:
            f.write(f"<script>fetch('{self.session.hosted_origin}/__beacon?name=dropped&value=1')</script>")
        geometry = shell.geometry()
        source = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "drag_source.py"), dropped, "20", "20"],
                                  env=dict(os.environ, DISPLAY=self.session.display, NO_AT_BRIDGE="1"),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (source.kill(), source.wait(10), source.stdout.close()))
        self.assertEqual(source.stdout.readline().strip(), "ready")
        time.sleep(0.5)
        window = self.session.x("xdotool", "search", "--name", "^drag source$").split()[0]
        source_geometry = shell.geometry(int(window))
        start = (source_geometry["x"] + 60, source_geometry["y"] + 60)
        end = (geometry["x"] + geometry["width"] // 2, geometry["y"] + geometry["height"] // 2)
        self.session.x("xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1")
        for step in range(1, 21):
            x = start[0] + (end[0] - start[0]) * step // 20
            y = start[1] + (end[1] - start[1]) * step // 20
            self.session.x("xdotool", "mousemove", "--sync", str(x), str(y))
            time.sleep(0.05)
        time.sleep(0.3)
        self.session.x("xdotool", "mouseup", "1")
        self.assertEqual(source.stdout.readline().strip(), "begin")
        harness.wait_until(lambda: "ignored a drop on the window" in shell.stderr_text(), 10,
                           what="the shell to see the drop")
        self.assert_never("dropped", 2)
        self.assertEqual(len(self.beacons("host:loaded")), 1)
        self.assert_attacker_got_nothing(shell)

    def test_deep_object_from_a_frame_ends_only_the_content_process(self):
        shell = self.start(HOST_PAGE + "deep")
        loaded = self.wait_beacons("host:loaded", 2)
        self.assertEqual([report["visits"] for report in loaded[:2]], [1, 2])
        self.assertTrue(loaded[-1]["shell"])
        self.assertIn("content process crashed", shell.stderr_text())
        self.assert_attacker_got_nothing(shell)

    def test_killed_content_process_comes_back(self):
        shell = self.start(POSTED_HOST_PAGE + "kill")
        self.beacon("host:loaded")
        self.wait_beacons("host:answer", 1)

        def content_processes():
            return harness.child_processes(shell.pid, "WebKitWebProces")

        victims = harness.wait_until(content_processes, 10, what="the web content process")
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        loaded = self.wait_beacons("host:loaded", 2)
        self.assertTrue(loaded[-1]["shell"])
        self.assertIn("content process crashed; loading the page again in 0.5 s", shell.stderr_text())
        self.assertNotEqual(content_processes(), victims)
        self.assert_attacker_got_nothing(shell)


if __name__ == "__main__":
    unittest.main()

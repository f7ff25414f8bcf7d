"""The shell as a Wayland client on weston: the page loads and draws, the
bridge answers, a second start presents the running window, the window-state
file keeps what Wayland cannot tell, and nothing unexpected reaches stderr."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness

PAGE = "/wayland/page.html"
BACKGROUND = "#1e8c3a"
TRACE = {"TILLORA_TEST_TRACE_SECOND_INSTANCE": "1"}
STATE = os.path.join(".local", "share", "com.tillora.desktop", ".window-state.json")
# Headless weston offers no input seat, and the toolkit, in the shell and in
# its web process, says so on every keyboard or pointer query.
SEAT_WARNING = re.compile(r"^\((tillora|WebKitWebProcess):\d+\): Gdk-CRITICAL \*\*: [\d:.]+: "
                          r"gdk_(seat_get_keyboard|seat_get_pointer|device_get_position_double): "
                          r"assertion 'GDK_IS_(SEAT \(seat\)|DEVICE \(device\))' failed$")


def unexpected_lines(text):
    return [line for line in text.splitlines() if line.strip() and not SEAT_WARNING.match(line)]


class WaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def setUp(self):
        self.session.reset()
        self.session.start_page = PAGE

    def tearDown(self):
        self.session.start_page = None

    def shell(self, **kwargs):
        kwargs.setdefault("wayland", True)
        shell = harness.Shell(**kwargs)
        self.addCleanup(shell.stop)
        return shell

    def beacon(self, name, timeout=30):
        return json.loads(self.session.wait_beacon(name, timeout))

    def shown(self, shell):
        """The shell's window as the compositor lists it, once it is there."""
        return harness.wait_until(lambda: shell.weston.toplevels().get(shell.pid), 20, what="the shell's window")

    def test_page_loads_once_at_the_content_size_and_draws_the_content_area(self):
        shell = self.shell()
        info = self.beacon("wl:loaded")
        self.assertEqual(info, {"shell": True, "size": [1280, 820]})
        title, box = self.shown(shell)
        self.assertEqual(title, "Tillora")
        pages = [p for p in self.session.requests(self.session.hosted_origin) if not p.startswith("/__beacon")]
        self.assertEqual(pages.count("/"), 1, pages)
        self.assertEqual(pages.count(PAGE), 1, pages)

        shots = tempfile.mkdtemp(prefix="shots-", dir=self.session.workdir)
        # The view draws once the page has painted; the last frame is what counts.
        def painted():
            shot = shell.weston.screenshot(shots)
            found = subprocess.run(
                ["convert", shot, "-precision", "12", "-alpha", "off", "-fill", "black", "+opaque", BACKGROUND, "-fill", "white",
                 "-opaque", BACKGROUND, "-format", "%[fx:round(mean*w*h)] %@", "info:"],
                capture_output=True, text=True, timeout=30).stdout.split()
            return found if found and found[0] == str(1280 * 820) else None
        count, area = harness.wait_until(painted, 20, interval=0.3, what="the page's background on screen")
        width, height, x, y = (int(v) for v in re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", area).groups())
        self.assertEqual((width, height), (1280, 820))
        # The content lies inside the window the compositor placed.
        self.assertTrue(box[0] <= x and x + width <= box[2] and box[1] <= y and y + height <= box[3], (area, box))

    def test_bridge_answers_a_declared_call_and_refuses_a_denied_one(self):
        self.shell()
        self.assertEqual(self.beacon("wl:declared"), {"rejected": "Command smoke_done not found"})
        self.assertEqual(self.beacon("wl:denied"), {"rejected": "Command open_safe not allowed by ACL"})

    def test_second_start_exits_zero_and_the_running_window_is_presented(self):
        tmp = tempfile.mkdtemp(prefix="tmp-wl-", dir=self.session.workdir)
        first = self.shell(tmp=tmp, env=TRACE)
        self.beacon("wl:loaded")
        self.shown(first)
        second = self.shell(tmp=tmp, env=TRACE)
        self.assertEqual(second.wait(20), 0, second.stderr_text())
        harness.wait_until(lambda: "tillora-test: window presented" in first.stderr_text(), 10,
                           what="the running window presented")
        self.assertIn("tillora-test: second instance", first.stderr_text())
        self.assertEqual(self.session.requests(self.session.hosted_origin).count("/"), 1)
        self.assertIsNone(first.process.poll())
        shutil.rmtree(tmp, ignore_errors=True)

    def test_stderr_holds_only_the_missing_seat_warnings(self):
        shell = self.shell()
        self.beacon("wl:denied")
        self.shown(shell)
        shell.stop()
        self.assertEqual(unexpected_lines(shell.stderr_text()), [])

    def test_a_compositor_that_is_not_there_is_named_in_the_fatal_message(self):
        missing = os.path.join(self.session.workdir, "no-compositor")
        cases = [
            ({"WAYLAND_DISPLAY": missing}, f'the Wayland display "{missing}"; GDK_BACKEND=wayland'),
            ({"WAYLAND_DISPLAY": "wayland-9", "XDG_RUNTIME_DIR": missing},
             f'the Wayland display "wayland-9" in XDG_RUNTIME_DIR "{missing}"'),
        ]
        for env, named in cases:
            with self.subTest(named=named):
                shell = self.shell(env=env)
                self.assertEqual(shell.wait(20), -6, shell.stderr_text())
                self.assertIn("failed to start Tillora: cannot open the display: tried " + named, shell.stderr_text())

    def test_window_state_after_a_wayland_run_keeps_the_position_of_an_earlier_x11_run(self):
        home = tempfile.mkdtemp(prefix="home-wl-", dir=self.session.workdir)
        path = os.path.join(home, STATE)
        x11 = self.shell(home=home, wayland=False)
        x11.wait_window()
        self.beacon("wl:loaded")
        x11.close_window()
        self.assertEqual(x11.wait(20), 0, x11.stderr_text())
        if not os.path.exists(path):
            self.skipTest("this build keeps no window-state file")
        with open(path) as f:
            before = json.load(f)["main"]

        self.session.reset()
        wayland = self.shell(home=home, wayland="x11")
        self.beacon("wl:loaded")
        self.shown(wayland)
        close_by_keyboard(wayland.weston)
        self.assertEqual(wayland.wait(20), 0, wayland.stderr_text())
        with open(path) as f:
            after = json.load(f)["main"]
        self.assertEqual((after["x"], after["y"]), (before["x"], before["y"]), after)
        self.assertEqual((after["width"], after["height"]), (1280, 820), after)
        self.assertTrue(after["visible"] and after["decorated"], after)
        self.assertFalse(after["maximized"] or after["fullscreen"], after)


def close_by_keyboard(weston):
    """Ctrl+W through weston's x11 back end, whose seat gives the focused window the key."""
    tree = weston.x("xwininfo", "-root", "-children").stdout
    ids = re.findall(r"^\s*(0x[0-9a-f]+) \"Weston Compositor", tree, re.MULTILINE)
    if not ids:
        raise RuntimeError(f"no weston window on its X server: {tree}")
    # Weston takes input only after the pointer has entered its window.
    weston.x("xdotool", "mousemove", "1915", "1075")
    weston.x("xdotool", "mousemove", "--window", ids[0], "960", "600")
    weston.x("xdotool", "click", "1")
    weston.x("xdotool", "key", "ctrl+w")


if __name__ == "__main__":
    unittest.main()

"""The kiosk (tillora --kiosk) with the real shell under openbox: its window
is full screen from the start and stays so, the page fills the whole screen
with no menu bar above it, nothing the cashier presses or the window manager
sends closes it, right-click opens no menu, the zoom keys do not zoom, and a
stop from the system still ends it in order, saving the window state."""

import json
import os
import signal
import time
import unittest

import harness

STATE = os.path.join(".local", "share", "com.tillora.desktop", ".window-state.json")
SCREEN = (1920, 1080)
PAGE = "/kiosk/page.html"


class KioskShell(harness.Shell):
    def command(self):
        return super().command() + ["--kiosk"]


class KioskCase(harness.SessionTestCase):
    def setUp(self):
        super().setUp()
        self.session.start_page = PAGE

    def start(self, kiosk=True, home=None):
        self.session.reset()
        shell = (KioskShell if kiosk else harness.Shell)(home=home)
        self.addCleanup(shell.stop)
        shell.wait_window()
        self.session.x("xdotool", "windowactivate", "--sync", str(shell.window), check=False)
        return shell

    def net_wm_state(self, shell):
        return self.session.x("xprop", "-id", str(shell.window), "_NET_WM_STATE", check=False)

    def is_full_screen(self, shell):
        g = shell.geometry()
        return ("_NET_WM_STATE_FULLSCREEN" in self.net_wm_state(shell)
                and (g["x"], g["y"], g["width"], g["height"]) == (0, 0, *SCREEN))

    def assert_still_full_screen(self, shell):
        # Whatever asked it to leave, it is back (or never left) and stays.
        harness.wait_until(lambda: self.is_full_screen(shell), 10, what="the window full screen")
        time.sleep(0.5)
        self.assertTrue(self.is_full_screen(shell), (self.net_wm_state(shell), shell.geometry()))

    def key_reaches_page(self, key, expected):
        """Sends `key` and waits until the page reports it: the shell is running and listening."""
        self.session.x("xdotool", "key", "--clearmodifiers", key)
        return self.session.latest_beacon("key", lambda v: v["key"] == expected)

    def viewable_top_levels(self):
        out = self.session.x("xwininfo", "-root", "-children")
        ids = [line.split()[0] for line in out.splitlines() if line.strip().startswith("0x")]
        return {w for w in ids if "Map State: IsViewable" in self.session.x("xwininfo", "-id", w, check=False)}


class KioskWindowTest(KioskCase):
    def test_the_page_fills_the_whole_screen_from_the_start_and_it_stays_so(self):
        shell = self.start()
        self.assertTrue(self.is_full_screen(shell), (self.net_wm_state(shell), shell.geometry()))
        # No menu bar, nor anything else, above the page.
        view = self.session.latest_beacon("view", lambda v: (v["width"], v["height"]) == SCREEN)
        self.assertEqual(view["ratio"], 1)
        self.assertEqual(self.session.beacons("view")[0], json.dumps(view, separators=(",", ":")),
                         "the page's first size was already the screen's")
        for attempt in (["xdotool", "key", "--clearmodifiers", "F11"],
                        ["xdotool", "key", "--clearmodifiers", "ctrl+super+f"],
                        ["wmctrl", "-i", "-r", hex(shell.window), "-b", "remove,fullscreen"],
                        ["wmctrl", "-i", "-r", hex(shell.window), "-b", "toggle,fullscreen"]):
            with self.subTest(attempt=attempt):
                self.session.x(*attempt)
                self.assert_still_full_screen(shell)
        self.assertIsNone(shell.process.poll())

    def test_nothing_the_cashier_presses_nor_the_window_manager_closes_it(self):
        shell = self.start()
        self.session.latest_beacon("view")
        keys = []
        for close in (["xdotool", "key", "--clearmodifiers", "ctrl+q"],
                      ["xdotool", "key", "--clearmodifiers", "ctrl+w"],
                      ["xdotool", "key", "--clearmodifiers", "alt+F4"],
                      ["wmctrl", "-i", "-c", hex(shell.window)]):
            with self.subTest(close=close):
                self.session.reset()
                self.session.x(*close)
                # A close taken would be done well before the page hears the next key.
                time.sleep(1)
                self.key_reaches_page("a", "a")
                self.assertIsNone(shell.process.poll(), shell.stderr_text())
                self.assertIn("IsViewable", shell.geometry()["map_state"])
                keys += [json.loads(v)["key"] for v in self.session.beacons("key")]
        # Ctrl+Q and Ctrl+W are the page's keys, as no menu takes them.
        self.assertIn("ctrl+q", keys)
        self.assertIn("ctrl+w", keys)

    def test_right_click_opens_no_menu(self):
        shell = self.start()
        self.session.latest_beacon("view")
        before = self.viewable_top_levels()
        self.session.x("xdotool", "mousemove", "--sync", "600", "400")
        self.session.x("xdotool", "click", "3")
        self.session.latest_beacon("contextmenu")
        # The engine's menu would be up by now: a new override-redirect window.
        time.sleep(1.5)
        self.assertEqual(self.viewable_top_levels() - before, set())
        self.key_reaches_page("Escape", "Escape")

    def test_the_zoom_keys_do_not_zoom(self):
        shell = self.start()
        self.session.latest_beacon("view", lambda v: (v["width"], v["height"]) == SCREEN)
        self.session.x("xdotool", "mousemove", "--sync", "600", "400")
        for key in ("ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+minus", "ctrl+0"):
            with self.subTest(key=key):
                self.session.x("xdotool", "key", "--clearmodifiers", key)
                seen = self.session.latest_beacon("key", lambda v: v["key"].startswith("ctrl+") and v["key"] != "ctrl+Control")
                self.assertEqual((seen["width"], seen["ratio"]), (SCREEN[0], 1), seen)
                self.session.reset()
        self.assertIsNone(shell.process.poll())


class KioskStateTest(KioskCase):
    def test_a_stop_from_the_system_saves_the_normal_geometry_and_a_later_start_opens_at_it(self):
        shell = self.start()
        self.session.latest_beacon("view", lambda v: (v["width"], v["height"]) == SCREEN)
        shell.kill(signal.SIGTERM)
        self.assertEqual(shell.wait(20), 0, shell.stderr_text())
        with open(os.path.join(shell.home, STATE)) as f:
            saved = json.load(f)["main"]
        # Full screen is the kiosk's, not the record's: the configured window's size stands.
        self.assertEqual((saved["width"], saved["height"], saved["fullscreen"], saved["visible"]),
                         (1280, 820, False, True), saved)
        # Without --kiosk the same home opens as a normal window with its menu bar.
        again = self.start(kiosk=False, home=shell.home)
        view = self.session.latest_beacon("view")
        self.assertEqual((view["width"], view["height"]), (1280, 820))
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.net_wm_state(again))
        self.assertGreater(again.geometry()["height"], 820, "the menu bar is back above the page")


if __name__ == "__main__":
    unittest.main()

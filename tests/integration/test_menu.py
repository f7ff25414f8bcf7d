"""The application menu of the real shell: its shortcuts, sent as keys to the
focused web view, act on the page's editing, the window and the application."""

import json
import os
import signal
import subprocess
import tempfile
import unittest

import harness

# Reads a window's shown texts from the accessibility bus (tests/integration/a11y).
WINDOW_TEXTS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(harness.binary()))),
                            "tests", "integration", "a11y", "window_texts")


class MenuPageCase(unittest.TestCase):
    """A shell showing the two-field page, its window focused."""

    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def shell_env(self):
        return None

    def setUp(self):
        self.session.reset()
        self.session.start_page = "/menu/edit.html"
        self.shell = harness.Shell(env=self.shell_env())
        self.shell.wait_window()
        self.page_size = self.session.latest_beacon("size", lambda v: v is not None)
        self.session.latest_beacon("fields", lambda v: v["focus"] == "a")
        self.session.x("xdotool", "windowactivate", "--sync", str(self.shell.window), check=False)
        harness.wait_until(self.has_focus, 10, what="the shell's window focused")

    def tearDown(self):
        self.session.start_page = None
        self.shell.stop()

    def has_focus(self):
        return self.session.x("xdotool", "getactivewindow", check=False).strip() == str(self.shell.window)

    def key(self, *keys):
        self.session.x("xdotool", "key", "--clearmodifiers", *keys)

    def net_wm_state(self):
        return self.session.x("xprop", "-id", str(self.shell.window), "_NET_WM_STATE", check=False)


class MenuTest(MenuPageCase):
    def assert_ends_normally(self, keys):
        # The exit work runs: it releases the instance socket, which an
        # abnormal end leaves behind.
        instance_socket = os.path.join(self.shell.tmp, "com_tillora_desktop_si.sock")
        self.assertTrue(os.path.lexists(instance_socket))
        self.key(keys)
        self.assertEqual(self.shell.wait(20), 0, self.shell.stderr_text())
        self.assertFalse(os.path.lexists(instance_socket))

    def test_quit_ends_the_event_loop_with_status_zero(self):
        self.assert_ends_normally("ctrl+q")

    def test_close_window_closes_the_last_window_with_status_zero(self):
        self.assert_ends_normally("ctrl+w")

    def test_edit_items_copy_paste_cut_undo_and_redo_in_the_page(self):
        steps = [
            (["ctrl+a"], lambda f: f["focus"] == "a" and f["selection"] == [0, 11]),
            (["ctrl+c", "Tab"], lambda f: f["focus"] == "b"),
            (["ctrl+v"], lambda f: f["b"] == "hello world"),
            (["ctrl+a"], lambda f: f["focus"] == "b" and f["selection"] == [0, 11]),
            (["ctrl+x"], lambda f: f["b"] == ""),
            (["ctrl+z"], lambda f: f["b"] == "hello world"),
            (["ctrl+shift+z"], lambda f: f["b"] == ""),
            # The cut text is still on the clipboard.
            (["ctrl+v"], lambda f: f["b"] == "hello world" and f["a"] == "hello world"),
        ]
        for keys, expected in steps:
            with self.subTest(keys=keys):
                self.key(*keys)
                self.session.latest_beacon("fields", expected)
        # Each shortcut was the menu's alone: the page never saw its letter.
        self.assertEqual(self.session.beacons("key"), [])

    def test_full_screen_toggles_with_f11_and_ctrl_super_f(self):
        for keys in (["F11"], ["ctrl+super+f"]):
            with self.subTest(keys=keys):
                self.key(*keys)
                harness.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.net_wm_state(), 10,
                                   what="full screen")
                self.key(*keys)
                harness.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in self.net_wm_state(), 10,
                                   what="full screen left")

    def test_zoom_maximizes_and_restores_the_window(self):
        for maximized in (True, False):
            with self.subTest(maximized=maximized):
                # Zoom has no shortcut: F10 opens the first menu, four steps right
                # is Window, whose second item is Zoom.
                self.key("F10", "Right", "Right", "Right", "Right", "Down", "Down", "Return")
                harness.wait_until(lambda: ("_NET_WM_STATE_MAXIMIZED_VERT" in self.net_wm_state()) == maximized,
                                   10, what="maximized" if maximized else "restored")

    def test_minimize_iconifies_the_window(self):
        self.key("ctrl+m")
        harness.wait_until(lambda: "Iconic" in self.session.x("xprop", "-id", str(self.shell.window), "WM_STATE",
                                                              check=False), 10, what="the window minimised")
        self.assertIsNone(self.shell.process.poll())

    def test_the_page_keeps_the_configured_content_size_below_the_menu_bar(self):
        self.assertEqual(self.page_size, [1280, 820])
        g = self.shell.geometry()
        self.assertEqual(g["width"], 1280)
        self.assertGreater(g["height"], 820, "the window grows by the menu bar")


class AccessibleMenuTest(MenuPageCase):
    """What the menu bar and the About dialog show, read through a private
    session bus and its accessibility bus."""

    def shell_env(self):
        self.runtime = tempfile.mkdtemp(prefix="run-", dir=self.session.workdir)
        os.chmod(self.runtime, 0o700)
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1", f"--address=unix:path={self.runtime}/bus"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.session.display))
        self.addCleanup(self.bus.wait, 10)
        self.addCleanup(self.bus.terminate)
        self.addCleanup(self.bus.stdout.close)
        self.bus_env = {"DBUS_SESSION_BUS_ADDRESS": self.bus.stdout.readline().strip(),
                        "XDG_RUNTIME_DIR": self.runtime}
        return dict(self.bus_env, NO_AT_BRIDGE="0")

    def shown_texts(self, title):
        result = subprocess.run([WINDOW_TEXTS, title], capture_output=True, text=True, timeout=30,
                                env=dict(os.environ, DISPLAY=self.session.display, **self.bus_env))
        if result.returncode != 0:
            return None
        return [tuple(line.split("\t", 1)) for line in result.stdout.splitlines()]

    def test_the_application_menu_leaves_out_what_has_no_meaning_on_this_desktop(self):
        self.key("F10")  # opens the first menu
        def menus():
            shown = [(role, name) for role, name in self.shown_texts("Tillora") or []
                     if role in ("menu", "menu item", "separator")]
            return shown if ("menu item", "About Tillora") in shown else None
        shown = harness.wait_until(menus, 10, what="the application menu open")
        self.assertEqual(shown, [
            ("menu", "Tillora"), ("menu item", "About Tillora"), ("separator", ""), ("menu item", "Quit Tillora"),
            ("menu", "File"), ("menu", "Edit"), ("menu", "View"), ("menu", "Window"), ("menu", "Help"),
        ])
        self.key("Escape")

    def test_about_shows_a_modal_dialog_for_the_window_closed_by_escape(self):
        # Chosen by keyboard: F10 opens the first menu, whose first item is About.
        self.key("F10")
        self.key("Down")
        self.key("Return")
        found = harness.wait_until(lambda: self.session.x("xdotool", "search", "--onlyvisible", "--name",
                                                          "^About Tillora$", check=False).split(), 10,
                                   what="the About dialog")
        dialog = found[0]
        props = self.session.x("xprop", "-id", dialog, "WM_TRANSIENT_FOR", "_NET_WM_STATE")
        self.assertIn(hex(self.shell.window), props)
        self.assertIn("_NET_WM_STATE_MODAL", props)
        harness.wait_until(lambda: self.session.x("xdotool", "getactivewindow", check=False).strip() == dialog,
                           10, what="the About dialog focused")
        # The product and its version, and nothing of rights or credits.
        texts = harness.wait_until(lambda: self.shown_texts("About Tillora"), 10, what="the dialog's texts")
        self.assertEqual([(role, name) for role, name in texts if name.strip()],
                         [("dialog", "About Tillora"), ("label", "Tillora"), ("label", "0.2.0"),
                          ("push button", "Close")])
        self.key("Escape")
        harness.wait_until(lambda: not self.session.x("xdotool", "search", "--onlyvisible", "--name",
                                                      "^About Tillora$", check=False).split(), 10,
                           what="the About dialog closed")
        self.assertIsNone(self.shell.process.poll())



class MenuFailureTest(unittest.TestCase):
    def test_a_menu_that_cannot_be_installed_is_a_fatal_start_up_failure(self):
        with harness.Shell(env={"TILLORA_TEST_FAIL_MENU": "1"}) as shell:
            self.assertEqual(shell.wait(30), -signal.SIGABRT, shell.stderr_text())
            self.assertIn("failed to start Tillora: menu bar: the shortcut key 'no-such-key'", shell.stderr_text())
            self.assertEqual(shell.windows(), [])


if __name__ == "__main__":
    unittest.main()

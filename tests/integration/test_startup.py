"""Start-up and exit of the real shell under a virtual X server."""

import json
import signal
import unittest

import harness


class StartupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def setUp(self):
        self.session.reset()

    def loaded(self):
        return json.loads(self.session.wait_beacon("loaded", 30))

    def test_window_is_titled_sized_centred_and_loads_the_frontend_once(self):
        with harness.Shell() as shell:
            shell.wait_window()
            info = self.loaded()
            self.assertTrue(info["shell"])
            self.assertEqual(info["href"], self.session.hosted_origin + "/")
            self.assertEqual(shell.title(), "Tillora")
            harness.wait_until(lambda: shell.geometry().get("frame"), 10, what="frame extents")
            g = shell.geometry()
            # The content is the web view; the menu bar above it is window chrome.
            self.assertEqual(info["size"], [1280, 820])
            self.assertEqual(g["width"], 1280)
            self.assertGreater(g["height"], 820)
            frame = g["frame"]
            outer_w = g["width"] + frame["left"] + frame["right"]
            outer_h = g["height"] + frame["top"] + frame["bottom"]
            outer_x = g["x"] - frame["left"]
            outer_y = g["y"] - frame["top"]
            self.assertLessEqual(abs(outer_x - (1920 - outer_w) // 2), 2, g)
            self.assertLessEqual(abs(outer_y - (1080 - outer_h) // 2), 2, g)
            pages = [p for p in self.session.requests(self.session.hosted_origin) if not p.startswith("/__beacon")]
            self.assertEqual(pages.count("/"), 1, pages)
            self.assertNotIn("/index.html", pages)

    def test_resizing_stops_at_the_minimum_content_size_and_has_no_maximum(self):
        with harness.Shell() as shell:
            shell.wait_window()
            bar = shell.geometry()["height"] - self.loaded()["size"][1]
            for (width, height), content in (((500, 400), (960, 640)), ((1700, 1000), (1700, 1000))):
                with self.subTest(asked=(width, height)):
                    # The sizes asked for and expected are the web view's; the window adds its menu bar.
                    self.session.x("xdotool", "windowsize", "--sync", str(shell.window), str(width),
                                   str(height + bar), check=False)
                    expected = (content[0], content[1] + bar)
                    harness.wait_until(lambda: (shell.geometry()["width"], shell.geometry()["height"]) == expected,
                                       10, what=f"content size {content}")

    def test_closing_the_window_ends_with_status_zero(self):
        with harness.Shell() as shell:
            shell.wait_window()
            self.loaded()
            shell.close_window()
            self.assertEqual(shell.wait(20), 0, shell.stderr_text())

    def test_runs_with_the_standard_descriptors_closed(self):
        with harness.Shell(close_std=True) as shell:
            shell.wait_window()
            self.assertTrue(self.loaded()["shell"])
            self.assertIsNone(shell.process.poll())

    def test_fatal_start_up_failures_abort_with_their_message_and_no_window(self):
        cases = [
            ({"TILLORA_TEST_FAIL_SETUP": "1"}, True, "failed to start Tillora: "),
            ({"TILLORA_TEST_FAIL_ENTROPY": "1"}, True, "failed to make the invoke key: "),
            ({}, False, "failed to start Tillora: cannot open the display"),
            ({"TILLORA_TEST_OVERFLOW_STACK": "1"}, True, "thread 'main' has overflowed its stack"),
        ]
        for env, display, message in cases:
            with self.subTest(message=message):
                with harness.Shell(env=env, display=display) as shell:
                    status = shell.wait(30)
                    self.assertEqual(status, -signal.SIGABRT, shell.stderr_text())
                    self.assertIn(message, shell.stderr_text())
                    self.assertEqual(shell.windows(), [])

    def test_cookies_and_local_storage_survive_a_restart(self):
        home = None
        for run, expected in ((1, None), (2, "kept")):
            with self.subTest(run=run):
                self.session.reset()
                shell = harness.Shell(home=home, env={})
                home = shell.home
                try:
                    shell.wait_window()
                    self.loaded()
                    stored = json.loads(self.session.wait_beacon("storage", 20))
                    self.assertEqual(stored["local"], expected)
                    self.assertEqual(stored["cookie"], expected is not None)
                    shell.close_window()
                    self.assertEqual(shell.wait(20), 0)
                finally:
                    shell.stop()


if __name__ == "__main__":
    unittest.main()

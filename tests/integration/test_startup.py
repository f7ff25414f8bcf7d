"""Start-up and exit of the real shell under a virtual X server."""

import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

import harness


def project_version():
    with open(os.path.join(harness.ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(tillora VERSION ([0-9.]+)", f.read()).group(1)


def run_without_display(*arguments):
    """The binary with no display to open and no copy to hand over to."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tempfile.mkdtemp(prefix="home-",
           dir=harness.session().workdir), "LANG": "C.UTF-8"}
    return subprocess.run([harness.binary(), *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=20)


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
            ({"TILLORA_TEST_OVERFLOW_STACK": "1"}, True, "thread 'tillora' has overflowed its stack"),
        ]
        for env, display, message in cases:
            with self.subTest(message=message):
                with harness.Shell(env=env, display=display) as shell:
                    status = shell.wait(30)
                    self.assertEqual(status, -signal.SIGABRT, shell.stderr_text())
                    self.assertIn(message, shell.stderr_text())
                    self.assertEqual(shell.windows(), [])

    def test_help_and_version_need_no_display_and_an_unknown_option_is_refused(self):
        version = (f"tillora {project_version()}\norigin {self.session.hosted_origin} (built in)\nbackend gtk\n")
        cases = (
            (["--version"], 0, lambda out: self.assertEqual(out, version)),
            (["--help"], 0, lambda out: self.assertRegex(out, r"^Usage: tillora .*--help.*--version")),
            (["-h"], 0, lambda out: self.assertRegex(out, r"^Usage: tillora ")),
            (["--help", "--version"], 0, lambda out: self.assertRegex(out, r"^Usage: tillora ")),
        )
        for arguments, status, check in cases:
            with self.subTest(arguments=arguments):
                result = run_without_display(*arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stderr, "")
                check(result.stdout)
        for arguments in (["--url=https://elsewhere.example"], ["--version", "--bogus"], ["-x"]):
            with self.subTest(arguments=arguments):
                result = run_without_display(*arguments)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], r"^tillora: unknown option '-")

    def test_the_process_goes_by_the_name_tillora(self):
        with harness.Shell() as shell:
            shell.wait_window()
            with open(f"/proc/{shell.pid}/comm") as f:
                self.assertEqual(f.read().strip(), "tillora")
            found = subprocess.run(["pgrep", "-x", "tillora"], capture_output=True, text=True).stdout.split()
            self.assertIn(str(shell.pid), found)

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

    def test_the_session_bus_is_looked_up_once_for_the_whole_process_tree(self):
        # On X11 without an address GLib asks dbus-launch for every connection
        # the toolkit and the engine open, in each process; a stand-in records
        # each ask and answers with an address or, as where there is no bus,
        # with a failure.
        bin_dir = tempfile.mkdtemp(prefix="bin-", dir=self.session.workdir)
        launcher = os.path.join(bin_dir, "dbus-launch")
        with open(launcher, "w") as f:
            f.write('#!/bin/sh\necho "$*" >> "$LAUNCH_LOG"\n[ -n "$LAUNCH_ANSWER" ] || exit 1\n'
                    'printf "%s\\0" "$LAUNCH_ANSWER"\n')
        os.chmod(launcher, 0o755)
        cases = (
            # (address in the environment, dbus-launch's answer, asks expected, address every process has)
            (None, None, 1, "disabled:"),
            (None, "unix:path=/run/tillora-test-bus", 1, "unix:path=/run/tillora-test-bus"),
            ("unix:path=/run/tillora-given-bus", None, 0, "unix:path=/run/tillora-given-bus"),
        )
        for given, answer, asks, expected in cases:
            with self.subTest(given=given, answer=answer):
                self.session.reset()
                log = os.path.join(bin_dir, f"asks-{asks}-{answer is None}.log")
                env = {"PATH": f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}", "LAUNCH_LOG": log,
                       "LAUNCH_ANSWER": answer or ""}
                if given:
                    env["DBUS_SESSION_BUS_ADDRESS"] = given
                with harness.Shell(env=env) as shell:
                    shell.wait_window()
                    self.assertTrue(self.loaded()["shell"])
                    # Some connections are opened only after the load.
                    time.sleep(1)
                    helpers = [pid for name in ("WebKitWebProc", "WebKitNetwork")
                               for pid in harness.child_processes(shell.pid, name)]
                    self.assertEqual(len(helpers), 2, helpers)
                    # The shell's own /proc environ keeps what it was started with.
                    for pid in helpers:
                        with open(f"/proc/{pid}/environ", "rb") as f:
                            environ = dict(item.partition(b"=")[::2] for item in f.read().split(b"\0") if item)
                        self.assertEqual(environ.get(b"DBUS_SESSION_BUS_ADDRESS"), expected.encode(), pid)
                    asked = open(log).read().splitlines() if os.path.exists(log) else []
                    self.assertEqual(len(asked), asks, asked)
                    self.assertTrue(all(line.startswith("--autolaunch=") for line in asked), asked)


if __name__ == "__main__":
    unittest.main()

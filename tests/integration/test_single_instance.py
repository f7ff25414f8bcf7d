"""The single-instance guard between real processes: the running shell, later
starts of the same binary, and peers that misbehave. Every test has a /tmp of
its own, since the socket's path under it is fixed."""

import os
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

import harness

SOCKET_NAME = "com_tillora_desktop_si.sock"
TRACE = {"TILLORA_TEST_TRACE_SECOND_INSTANCE": "1"}
TRACE_LINE = "tillora-test: second instance"
STATE_FILE = os.path.join(".local", "share", "com.tillora.desktop", ".window-state.json")
NOBODY = 65534

# Listens on the guard's path as another user and reports every connection it
# accepts with the number of bytes it was sent.
FOREIGN_LISTENER = r"""
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(16)
print("ready", flush=True)
while True:
    c, _ = s.accept()
    c.settimeout(5)
    total = 0
    try:
        while True:
            data = c.recv(65536)
            if not data:
                break
            total += len(data)
    except OSError:
        pass
    c.close()
    print("connection", total, flush=True)
"""


class SingleInstanceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def setUp(self):
        self.session.reset()
        self.tmp = tempfile.mkdtemp(prefix="tmp-si-", dir=self.session.workdir)
        self.socket_path = os.path.join(self.tmp, SOCKET_NAME)
        self.shells = []

    def tearDown(self):
        for shell in self.shells:
            shell.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def shell(self, **kwargs):
        shell = harness.Shell(tmp=self.tmp, **kwargs)
        self.shells.append(shell)
        return shell

    def own_windows(self, shell):
        out = self.session.x("xdotool", "search", "--all", "--pid", str(shell.pid), "--name", "^Tillora$",
                             check=False)
        return [int(w) for w in out.split()]

    def viewable_windows(self, shell):
        # The toolkit's own unmapped leader window carries the title as well.
        return [w for w in self.own_windows(shell) if "IsViewable" in self.map_state(w)]

    def wait_own_window(self, shell):
        """The shell's mapped window, never one left over from an earlier test."""
        def mapped():
            if shell.process.poll() is not None:
                raise RuntimeError(f"the shell ended with {shell.process.returncode}: {shell.stderr_text()}")
            windows = self.viewable_windows(shell)
            return windows[0] if windows else None
        shell.window = harness.wait_until(mapped, 30, what="the shell's window")
        return shell.window

    def running_instance(self, env=None, **kwargs):
        shell = self.shell(env=dict(TRACE, **(env or {})), **kwargs)
        self.wait_own_window(shell)
        harness.wait_until(lambda: stat.S_ISSOCK(os.lstat(self.socket_path).st_mode)
                           if os.path.lexists(self.socket_path) else False, 10, what="the instance socket")
        return shell

    def second_start(self, timeout=10):
        """A later start with no display at all; returns its exit status."""
        later = self.shell(display=False)
        status = later.wait(timeout)
        self.assertEqual(later.stderr_text(), "")
        return status

    def notifications(self, shell):
        return shell.stderr_text().count(TRACE_LINE)

    def wait_notifications(self, shell, count, timeout=10):
        harness.wait_until(lambda: self.notifications(shell) >= count, timeout,
                           what=f"{count} notifications")

    def wm_state(self, window):
        return self.session.x("xprop", "-id", str(window), "WM_STATE", check=False)

    def map_state(self, window):
        return self.session.x("xwininfo", "-id", str(window), check=False)

    def active_window(self):
        out = self.session.x("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def test_first_start_creates_an_owner_only_socket(self):
        self.running_instance()
        info = os.lstat(self.socket_path)
        self.assertTrue(stat.S_ISSOCK(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(info.st_uid, os.geteuid())

    def test_second_start_exits_zero_without_display_or_window(self):
        first = self.running_instance()
        later = self.shell(display=False)
        self.assertEqual(later.wait(10), 0, later.stderr_text())
        self.assertEqual(later.stderr_text(), "")
        self.assertEqual(self.own_windows(later), [])
        self.wait_notifications(first, 1)
        self.assertIsNone(first.process.poll())

    def start_with(self, *arguments):
        """A later start with these arguments and no display, in this test's /tmp; waits for its end."""
        later = harness.Shell(tmp=self.tmp, display=False, start=False)
        return subprocess.run(later.command() + list(arguments), env=later.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=20)

    def test_with_a_copy_running_only_what_is_no_option_is_handed_over(self):
        first = self.running_instance()
        handed_over = 0
        cases = (
            # (arguments, status, handed over, what it prints)
            (["receipt.pdf"], 0, True, ""),
            (["--", "--version"], 0, True, ""),
            (["-"], 0, True, ""),
            (["--version"], 0, False, "tillora "),
            (["--help"], 0, False, "Usage: tillora "),
            (["--url=https://elsewhere.example"], 2, False, ""),
        )
        for arguments, status, handed, printed in cases:
            with self.subTest(arguments=arguments):
                result = self.start_with(*arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                if printed:
                    self.assertTrue(result.stdout.startswith(printed), result.stdout)
                else:
                    self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr != "", status == 2, result.stderr)
                handed_over += handed
                self.wait_notifications(first, handed_over)
                # A start that was handed over is noted within moments; wait as long for one that was not.
                time.sleep(0.5)
                self.assertEqual(self.notifications(first), handed_over)
        self.assertIsNone(first.process.poll())

    def test_a_start_made_while_the_copy_closes_opens_the_window_once_it_has_closed(self):
        # Each piece of the window-state file waits 100 ms, so the save takes
        # over a second: the start lands while the closing copy still listens.
        first = self.running_instance(env={"TILLORA_TEST_SLOW_STATE_WRITE": "100"})
        self.session.wait_beacon("loaded", 30)
        saving = os.path.join(first.home, STATE_FILE + ".tmp")
        first.close_window()
        harness.wait_until(lambda: os.path.exists(saving), 20, interval=0.01, what="the save to begin")
        later = self.shell(display=False)
        self.assertEqual(later.wait(10), 0, later.stderr_text())
        # The same process starts afresh once it has closed, and shows the window.
        harness.wait_until(lambda: "started again, as asked while closing" in first.stderr_text(), 60,
                           what="the start made afresh")
        self.wait_own_window(first)

    def test_a_command_line_too_long_to_hand_over_runs_no_second_copy(self):
        first = self.running_instance()
        # Each argument at the kernel's limit for one; together past what the running copy takes.
        result = self.start_with(*["a" * (128 * 1024 - 1)] * 9)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("Tillora is already running, and this start's command line is longer than", result.stderr)
        # The running copy took the start without its arguments, and comes forward.
        self.wait_notifications(first, 1)
        self.assertIsNone(first.process.poll())
        self.assertEqual(len(self.viewable_windows(first)), 1)

    def loaded_libraries(self, prefix):
        """Every shared object the dynamic loader's log under this start's /tmp names."""
        text = ""
        for name in os.listdir(self.tmp):
            if name.startswith(prefix + "."):
                with open(os.path.join(self.tmp, name), errors="replace") as f:
                    text += f.read()
        return text

    def test_second_start_hands_over_before_the_toolkit_loads(self):
        # Each start logs the libraries it loads to a file in its /tmp, which
        # is this test's directory outside; the first start shows the log
        # names the toolkit when it is loaded.
        first = self.shell(env={**TRACE, "LD_DEBUG": "files", "LD_DEBUG_OUTPUT": "/tmp/ld-first",
                                "TILLORA_TEST_TRACE_STARTUP": "1"})
        self.wait_own_window(first)
        harness.wait_until(lambda: os.path.lexists(self.socket_path), 10, what="the instance socket")
        steps = [line.split(" ", 2)[2] for line in first.stderr_text().splitlines()
                 if line.startswith("tillora-trace: ")]
        for earlier, later_step in (("instance probe done", "backend module loaded"),
                                    ("backend module loaded", "toolkit started")):
            self.assertLess(steps.index(earlier), steps.index(later_step), steps)
        loaded = self.loaded_libraries("ld-first")
        self.assertIn("libgtk-3.so", loaded)
        self.assertIn("libwebkit2gtk-4.1.so", loaded)

        later = self.shell(display=False, env={"LD_DEBUG": "files", "LD_DEBUG_OUTPUT": "/tmp/ld-later"})
        self.assertEqual(later.wait(10), 0, later.stderr_text())
        self.wait_notifications(first, 1)
        loaded = self.loaded_libraries("ld-later")
        self.assertIn("libglib-2.0.so", loaded)
        self.assertNotIn("libgtk-3.so", loaded)
        self.assertNotIn("libwebkit2gtk-4.1.so", loaded)

    def test_minimised_window_is_restored(self):
        first = self.running_instance()
        window = first.window
        self.session.x("xdotool", "windowminimize", "--sync", str(window))
        harness.wait_until(lambda: "Iconic" in self.wm_state(window), 10, what="the window to minimise")
        self.assertEqual(self.second_start(), 0)
        harness.wait_until(lambda: "Normal" in self.wm_state(window) and "IsViewable" in self.map_state(window),
                           10, what="the window to be restored")

    def test_visible_window_is_raised_and_made_active(self):
        first = self.running_instance()
        other = subprocess.Popen(["xmessage", "-name", "other", "-center", "another application"],
                                 env=dict(os.environ, DISPLAY=self.session.display),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            other_window = harness.wait_until(
                lambda: self.session.x("xdotool", "search", "--classname", "^other$", check=False).split(),
                10, what="the other window")[-1]
            self.session.x("xdotool", "windowactivate", "--sync", other_window)
            harness.wait_until(lambda: self.active_window() == int(other_window), 10, what="the other window's focus")
            self.assertEqual(self.second_start(), 0)
            harness.wait_until(lambda: self.active_window() == first.window, 10,
                               what="the shell's window to become active")
            stacking = self.session.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
            frames = [int(w, 16) for w in stacking.split("#")[1].replace(" ", "").split(",")]
            self.assertGreater(frames.index(first.window), frames.index(int(other_window)),
                               "the shell's window is above the other one")
        finally:
            other.kill()
            other.wait(5)

    def root_number(self, name):
        """A root window property of one number (CARDINAL or WINDOW), or None."""
        out = self.session.x("xprop", "-root", name, check=False)
        for mark in ("=", "#"):
            if mark in out:
                value = out.split(mark)[-1].split(",")[0].strip()
                return int(value, 0) if value and value != "0x0" else None
        return None

    def two_desktops(self):
        """At least two desktops, the first current; the session gets its
        desktops and current desktop back at the end."""
        desktops = self.root_number("_NET_NUMBER_OF_DESKTOPS")
        if desktops < 2:
            self.session.x("wmctrl", "-n", "2")
            self.addCleanup(self.session.x, "wmctrl", "-n", str(desktops), check=False)
            harness.wait_until(lambda: self.root_number("_NET_NUMBER_OF_DESKTOPS") == 2, 10, what="two desktops")
        self.addCleanup(self.session.x, "wmctrl", "-s", "0", check=False)
        self.switch_desktop(0)

    def switch_desktop(self, desktop):
        self.session.x("wmctrl", "-s", str(desktop))
        harness.wait_until(lambda: self.root_number("_NET_CURRENT_DESKTOP") == desktop, 10,
                           what=f"desktop {desktop} to be the current one")

    def on_a_second_desktop(self, window):
        """Moves `window` to the second desktop while the first stays current."""
        self.two_desktops()
        self.session.x("xdotool", "set_desktop_for_window", str(window), "1")
        harness.wait_until(lambda: "Iconic" in self.wm_state(window)
                           and self.session.x("xdotool", "get_desktop_for_window", str(window)).strip() == "1",
                           10, what="the window on the second desktop")

    def assert_second_start_brings_it_from_the_second_desktop(self, minimised):
        first = self.running_instance()
        window = first.window
        if minimised:
            self.session.x("xdotool", "windowminimize", "--sync", str(window))
            harness.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.session.x(
                "xprop", "-id", str(window), "_NET_WM_STATE"), 10, what="the window to minimise")
        self.on_a_second_desktop(window)
        self.assertEqual(self.second_start(), 0)
        harness.wait_until(lambda: self.active_window() == window, 15, what="the window to become active")
        self.assertEqual(self.root_number("_NET_CURRENT_DESKTOP"), 1, "the window's desktop is the current one")
        self.assertEqual(self.root_number("_NET_ACTIVE_WINDOW"), window)
        self.assertIn("Normal", self.wm_state(window))
        self.assertIn("IsViewable", self.map_state(window))
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.session.x("xprop", "-id", str(window), "_NET_WM_STATE"))

    # Openbox marks a window on another desktop iconic, as it does a minimised
    # one; only the minimised one is hidden in its state too.
    def test_window_on_another_desktop_is_brought_to_the_user(self):
        self.assert_second_start_brings_it_from_the_second_desktop(minimised=False)

    def test_window_minimised_on_another_desktop_is_brought_to_the_user(self):
        self.assert_second_start_brings_it_from_the_second_desktop(minimised=True)

    def test_hidden_window_stays_hidden_with_the_user_on_another_desktop(self):
        first = self.running_instance()
        window = first.window
        self.two_desktops()
        self.session.x("xdotool", "windowunmap", "--sync", str(window))
        harness.wait_until(lambda: "Normal" not in self.wm_state(window), 10, what="the window to be withdrawn")
        self.switch_desktop(1)
        self.assertEqual(self.second_start(), 0)
        self.wait_notifications(first, 1)
        # The posted window step runs within moments of the callback.
        time.sleep(1)
        self.assertIn("IsUnMapped", self.map_state(window))
        self.assertEqual(self.root_number("_NET_CURRENT_DESKTOP"), 1, "the user stays where they are")

    def test_hidden_window_stays_hidden(self):
        first = self.running_instance()
        window = first.window
        self.session.x("xdotool", "windowunmap", "--sync", str(window))
        # Hidden once the window manager has withdrawn it too: until then its
        # state still reads as shown.
        harness.wait_until(lambda: "Normal" not in self.wm_state(window), 10, what="the window to be withdrawn")
        self.assertEqual(self.second_start(), 0)
        self.wait_notifications(first, 1)
        # The posted window steps run within moments of the callback.
        time.sleep(1)
        self.assertIn("IsUnMapped", self.map_state(window))

    def test_quitting_removes_the_socket_file(self):
        first = self.running_instance()
        # Keys reach the window once its page is up.
        self.session.wait_beacon("loaded", 30)
        first.close_window()
        self.assertEqual(first.wait(20), 0, first.stderr_text())
        self.assertFalse(os.path.lexists(self.socket_path))

    def test_killed_instance_leaves_a_stale_file_the_next_start_replaces(self):
        first = self.running_instance()
        first.kill(signal.SIGKILL)
        self.assertEqual(first.wait(10), -signal.SIGKILL)
        self.assertTrue(os.path.lexists(self.socket_path))
        stale = os.lstat(self.socket_path)
        with self.assertRaises(ConnectionRefusedError):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
                probe.connect(self.socket_path)

        successor = self.running_instance()
        self.assertNotEqual(os.lstat(self.socket_path).st_ctime_ns, stale.st_ctime_ns)
        self.assertEqual(self.second_start(), 0)
        self.wait_notifications(successor, 1)

    def test_peer_that_never_closes_delays_later_notifications(self):
        first = self.running_instance()
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
            peer.connect(self.socket_path)
            peer.sendall(b"/somewhere\0\0tillora")
            # The later start still exits at once: its message waits in the queue.
            self.assertEqual(self.second_start(), 0)
            time.sleep(1)
            self.assertEqual(self.notifications(first), 0)
        self.wait_notifications(first, 2)
        self.assertIsNone(first.process.poll())

    def test_garbage_and_huge_messages_leave_the_instance_serving(self):
        first = self.running_instance()
        for message in (b"\xff\xfe\0\0\x80", b"x" * (3 << 20), b""):
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                peer.connect(self.socket_path)
                try:
                    peer.sendall(message)
                except OSError:
                    pass  # a message over the limit is cut off by the instance
        self.assertEqual(self.second_start(), 0)
        # The empty message is valid and counts; the other two are dropped.
        self.wait_notifications(first, 2)
        time.sleep(0.5)
        self.assertEqual(self.notifications(first), 2)
        self.assertIsNone(first.process.poll())

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_listener_of_another_user_receives_nothing_and_the_start_runs_alone(self):
        os.chmod(self.tmp, 0o1777)
        # Started inside the directory so the other user need not traverse its parents.
        foreign = subprocess.Popen(
            ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
             "/usr/bin/python3", "-c", FOREIGN_LISTENER, SOCKET_NAME],
            cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            self.assertEqual(foreign.stdout.readline().strip(), "ready", foreign.stderr.read() if foreign.poll() else "")
            shell = self.shell()
            self.wait_own_window(shell)
            self.assertEqual(foreign.stdout.readline().split(), ["connection", "0"])
            self.assertIsNone(shell.process.poll())
            info = os.lstat(self.socket_path)
            self.assertEqual(info.st_uid, NOBODY, "the other user's socket is left alone")
        finally:
            foreign.kill()
            foreign.wait(5)

    def test_twenty_simultaneous_second_starts_all_reach_the_instance(self):
        first = self.running_instance()
        later = [self.shell(display=False) for _ in range(20)]
        for shell in later:
            self.assertEqual(shell.wait(30), 0, shell.stderr_text())
        self.wait_notifications(first, 20, timeout=20)
        time.sleep(0.5)
        self.assertEqual(self.notifications(first), 20)
        # The running copy stays well: still up, its one window still shown.
        self.assertIsNone(first.process.poll(), first.stderr_text())
        self.wait_own_window(first)

    def simultaneous_starts(self, count):
        """count starts at once with no copy running; returns the one left running."""
        starts = [self.shell(env=TRACE) for _ in range(count)]

        def settled():
            running = [shell for shell in starts if shell.process.poll() is None]
            windows = sum(len(self.viewable_windows(shell)) for shell in running)
            # Two copies each with a window is the fault; stop waiting on it.
            return running if len(running) <= 1 or windows > 1 else None
        running = harness.wait_until(settled, 30, what=f"{count - 1} of {count} starts to hand over")
        self.assertEqual(len(running), 1, f"{len(running)} copies running")
        first = running[0]
        self.wait_own_window(first)
        for shell in starts:
            if shell is not first:
                self.assertEqual(shell.wait(0), 0, shell.stderr_text())
                self.assertEqual(shell.stderr_text(), "")
        self.wait_notifications(first, count - 1, timeout=20)
        # Late callbacks or a second window would show within moments.
        time.sleep(0.5)
        self.assertEqual(self.notifications(first), count - 1)
        self.assertEqual(sum(len(self.viewable_windows(shell)) for shell in starts), 1)
        self.assertIsNone(first.process.poll())
        return first

    def test_simultaneous_starts_with_no_copy_running_give_one_copy(self):
        for count, rounds in ((2, 10), (10, 5)):
            for round in range(rounds):
                with self.subTest(starts=count, round=round):
                    self.simultaneous_starts(count)
                for shell in self.shells:
                    shell.stop()
                self.shells = []
                # Each round begins with no copy running and no socket file.
                shutil.rmtree(self.tmp, ignore_errors=True)
                os.makedirs(self.tmp)

    def test_start_lock_file_is_owner_only_and_outlives_the_instance(self):
        first = self.running_instance()
        lock = self.socket_path + ".lock"
        info = os.lstat(lock)
        self.assertTrue(stat.S_ISREG(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(info.st_uid, os.geteuid())
        first.kill(signal.SIGKILL)
        first.wait(10)
        # The killed copy's lock went with it: the next start takes over at once.
        successor = self.running_instance()
        self.assertEqual(self.second_start(), 0)
        self.wait_notifications(successor, 1)
        self.assertTrue(os.path.exists(lock))

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give the file to another user")
    def test_lock_file_of_another_user_leaves_the_start_unguarded_and_the_file_alone(self):
        lock = self.socket_path + ".lock"
        with open(lock, "w") as f:
            f.write("theirs")
        os.chown(lock, NOBODY, NOBODY)
        shell = self.shell()
        self.wait_own_window(shell)
        self.assertIsNone(shell.process.poll())
        self.assertFalse(os.path.lexists(self.socket_path), "an unguarded start does not listen")
        self.assertEqual(os.lstat(lock).st_uid, NOBODY)
        with open(lock) as f:
            self.assertEqual(f.read(), "theirs")


if __name__ == "__main__":
    unittest.main()

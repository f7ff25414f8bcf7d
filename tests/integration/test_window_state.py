"""Window-state persistence with the real shell: the window comes back where,
as large as and in the state it was left, whether the shell was closed, told
to stop by the system or lost its display; the file survives crashes and a
full disk, and pages cannot reach the extension's commands."""

import json
import os
import random
import signal
import tempfile
import time
import unittest

import harness
import xorg_display

STATE = os.path.join(".local", "share", "com.tillora.desktop", ".window-state.json")
SOCKET_NAME = "com_tillora_desktop_si.sock"
NORMAL = {"width": 1000, "height": 700, "x": 200, "y": 150}


def record(**fields):
    base = {"width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
            "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
    base.update(fields)
    return base


def written_form(table):
    """The file's exact bytes for a table, as the shell writes it."""
    if not table:
        return "{}"
    labels = []
    for label, fields in table.items():
        members = ",\n".join(f"    {json.dumps(name)}: {json.dumps(value)}" for name, value in fields.items())
        labels.append(f"  {json.dumps(label)}: {{\n{members}\n  }}")
    return "{\n" + ",\n".join(labels) + "\n}"


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Till:
    """One home directory and the shells started on it, one at a time."""

    def __init__(self, test, display=None):
        self.test = test
        self.display = display
        self.home = None
        self.shell = None

    @property
    def path(self):
        return os.path.join(self.home, STATE)

    def prepare(self):
        """Makes the home and the file's directory; returns the file's path."""
        if self.home is None:
            self.home = self._new_home()
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        return self.path

    def write(self, text):
        with open(self.prepare(), "w") as f:
            f.write(text)

    def read(self):
        with open(self.path) as f:
            return f.read()

    def _new_home(self):
        return tempfile.mkdtemp(prefix="home-", dir=harness.session().workdir)

    def x(self, *args, check=True):
        return (self.display or harness.session()).x(*args, check=check)

    def start(self, env=None, page="/window_state/size.html"):
        if self.home is None:
            self.home = self._new_home()
        harness.session().reset()
        harness.session().start_page = page
        self.x("xdotool", "mousemove", "100", "100")
        if self.display:
            self.shell = xorg_display.ShellOn(self.display, home=self.home, env=env)
        else:
            self.shell = harness.Shell(home=self.home, env=env)
        self.test.addCleanup(self.shell.stop)
        self.window = self.shell.wait_window()
        harness.wait_until(lambda: self.shell.geometry().get("frame") is not None, 10, what="frame extents")
        return self.shell

    def frame(self):
        """The frame's top-left corner and the client's size, from the X server."""
        g = self.shell.geometry()
        f = g["frame"]
        return (g["x"] - f["left"], g["y"] - f["top"], g["width"], g["height"])

    def view(self):
        """The web view's size, as the page last saw it."""
        sizes = harness.session().beacons("view-size")
        return tuple(json.loads(sizes[-1])) if sizes else None

    def settle(self, check, what):
        """Waits until check() holds and stays so for a moment (the window manager may still move it)."""
        harness.wait_until(check, 10, what=what)
        time.sleep(0.3)
        harness.wait_until(check, 5, what=what)

    def wm_state(self, change, state):
        names = {"maximized": "maximized_vert,maximized_horz", "fullscreen": "fullscreen"}[state]
        self.x("wmctrl", "-i", "-r", hex(self.window), "-b", f"{change},{names}")

    def net_state(self):
        return self.x("xprop", "-id", str(self.window), "_NET_WM_STATE", check=False)

    def close(self):
        self.shell.close_window()
        self.test.assertEqual(self.shell.wait(20), 0, self.shell.stderr_text())
        return json.loads(self.read())["main"]


class WindowStateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def tearDown(self):
        self.session.start_page = None

    def assert_centred(self, till, screen=(1920, 1080)):
        x, y, width, height = till.frame()
        f = till.shell.geometry()["frame"]
        outer = (width + f["left"] + f["right"], height + f["top"] + f["bottom"])
        self.assertLessEqual(abs(x - (screen[0] - outer[0]) // 2), 2, till.frame())
        self.assertLessEqual(abs(y - (screen[1] - outer[1]) // 2), 2, till.frame())

    def test_moved_and_resized_window_is_saved_and_put_back(self):
        till = Till(self)
        till.start()
        till.settle(lambda: till.view() == (1280, 820), "the configured size")
        self.assert_centred(till)
        self.assertFalse(os.path.exists(till.path))
        first = till.frame()

        self.session.x("xdotool", "windowmove", "--sync", str(till.window), "200", "150", check=False)
        self.session.x("xdotool", "windowsize", "--sync", str(till.window), "1000", "700", check=False)
        till.settle(lambda: till.frame()[:2] == (200, 150) and till.view() and till.view()[0] == 1000, "the move")
        # The record holds the web view's size, which is the window's less any chrome above the view.
        view = till.view()
        moved = till.frame()
        saved = till.close()
        self.assertEqual(saved, record(width=view[0], height=view[1], x=200, y=150,
                                       prev_x=first[0], prev_y=first[1]))
        self.assertEqual(till.read(), written_form({"main": saved}))
        self.assertEqual(os.stat(till.path).st_mode & 0o777, 0o600, "the file is the user's alone")

        till.start()
        till.settle(lambda: till.frame()[:2] == (200, 150) and till.view() == view, "the saved geometry")
        self.assertEqual(till.frame(), moved)

    def test_ten_restarts_do_not_move_the_window_by_a_pixel(self):
        till = Till(self)
        till.start()
        till.settle(lambda: till.view() == (1280, 820), "the configured size")
        geometry = till.frame()
        saved = till.close()
        for run in range(10):
            with self.subTest(run=run):
                till.start()
                till.settle(lambda: till.view() == (1280, 820), "the saved size")
                self.assertEqual(till.frame(), geometry)
                self.assertEqual(till.close(), dict(saved, prev_x=saved["x"], prev_y=saved["y"]))

    def test_maximized_and_full_screen_come_back_and_give_back_the_normal_geometry(self):
        for state in ("maximized", "fullscreen"):
            with self.subTest(state=state):
                till = Till(self)
                till.write(written_form({"main": record(**NORMAL, prev_x=200, prev_y=150)}))
                till.start()
                till.settle(lambda: till.frame()[:2] == (200, 150) and till.view() == (1000, 700),
                            "the saved geometry")
                normal = till.frame()
                till.wm_state("add", state)
                till.settle(lambda: till.frame()[:2] == (0, 0), f"{state} geometry")
                saved = till.close()
                self.assertEqual(saved, record(**NORMAL, prev_x=200, prev_y=150, **{state: True}))

                till.start()
                atom = "_NET_WM_STATE_FULLSCREEN" if state == "fullscreen" else "_NET_WM_STATE_MAXIMIZED_VERT"
                till.settle(lambda: atom in till.net_state() and till.frame()[:2] == (0, 0), f"opens {state}")
                till.wm_state("remove", state)
                till.settle(lambda: till.frame() == normal and till.view() == (1000, 700), "the normal geometry")
                # prev_x, prev_y follow the frame through the state change; only the rest is settled.
                saved = till.close()
                self.assertEqual(dict(saved, prev_x=0, prev_y=0), record(**NORMAL))

    def test_an_unusable_file_opens_as_configured_and_is_replaced_at_exit(self):
        cases = {
            "corrupt": lambda path: write_bytes(path, b'{"main": {"width": 1000, "height": \xff'),
            "lacking a member": lambda path: write_bytes(path, json.dumps({"main": [1000, 700, 200, 150]}).encode()),
            "a FIFO": lambda path: os.mkfifo(path),
        }
        for name, make in cases.items():
            with self.subTest(name):
                till = Till(self)
                make(till.prepare())
                till.start()
                till.settle(lambda: till.view() == (1280, 820), "the configured size")
                self.assert_centred(till)
                saved = till.close()
                self.assertEqual((saved["width"], saved["height"]), (1280, 820))
                self.assertTrue(os.path.isfile(till.path))

    def test_a_page_cannot_call_the_window_state_commands(self):
        till = Till(self)
        old = written_form({"main": record(**NORMAL, prev_x=200, prev_y=150)})
        till.write(old)
        before = os.stat(till.path)
        till.start(page="/window_state/calls.html")
        harness.wait_until(lambda: self.session.beacons("window-state:done"), 30, what="the page's calls")
        for command in ("save", "restore", "filename"):
            answer = json.loads(self.session.beacons("window-state:" + command)[0])
            name = {"save": "save_window_state", "restore": "restore_state", "filename": "filename"}[command]
            self.assertEqual(answer, {"rejected": f"Command plugin:window-state|{name} not allowed by ACL"})
        self.assertEqual(till.read(), old)
        self.assertEqual(os.stat(till.path).st_mtime_ns, before.st_mtime_ns)
        self.assertEqual(os.listdir(os.path.dirname(till.path)).count(".window-state.json.tmp"), 0)

    def test_a_save_cut_short_leaves_the_old_file_or_the_new_one(self):
        # Not the written form, so that the old file and the new one differ.
        table = {"main": record(**NORMAL, prev_x=200, prev_y=150)}
        old = json.dumps(table)
        new = written_form(table)
        outcomes = []
        till = Till(self)
        for attempt in range(14):
            till.write(old)
            if os.path.exists(till.path + ".tmp"):
                os.unlink(till.path + ".tmp")
            # Each piece of 16 bytes waits 20 ms: the save takes about 0.3 s.
            till.start(env={"TILLORA_TEST_SLOW_STATE_WRITE": "20"})
            till.settle(lambda: till.frame()[:2] == (200, 150) and till.view() == (1000, 700), "the saved geometry")
            till.shell.close_window()
            harness.wait_until(lambda: os.path.exists(till.path + ".tmp") or till.shell.process.poll() is not None,
                               20, interval=0.002, what="the save to begin")
            time.sleep(random.uniform(0, 0.35) if attempt else 0)
            till.shell.kill()
            till.shell.wait(10)
            text = till.read()
            self.assertIn(text, (old, new), f"attempt {attempt}")
            outcomes.append(text == new)
        self.assertIn(False, outcomes, "no kill came before the rename")
        # The next save takes a half-written temporary file away.
        with open(till.path + ".tmp", "w") as f:
            f.write(new[:40])
        till.start()
        till.close()
        self.assertEqual(till.read(), new)
        self.assertFalse(os.path.exists(till.path + ".tmp"))

    def test_a_full_disk_keeps_the_old_file_whole(self):
        till = Till(self)
        old = written_form({"main": record(**NORMAL, prev_x=200, prev_y=150)})
        till.write(old)
        data = os.path.dirname(os.path.dirname(till.path))
        shell = FullDiskShell(data, home=till.home)
        self.addCleanup(shell.stop)
        till.shell = shell
        till.window = shell.wait_window()
        till.settle(lambda: shell.geometry().get("frame") is not None and till.frame()[:2] == (200, 150),
                    "the saved position")
        self.session.x("xdotool", "windowmove", "--sync", str(till.window), "300", "250", check=False)
        till.settle(lambda: till.frame()[:2] == (300, 250), "the move")
        shell.close_window()
        self.assertEqual(shell.wait(30), 0, shell.stderr_text())
        with open(shell.kept) as kept, open(shell.listing) as listing:
            self.assertEqual(kept.read(), old)
            # No temporary file was left behind either.
            self.assertEqual(listing.read().split(), [".window-state.json"])


class PrivateDisplay:
    """An Xvfb with openbox of one test's own, which the test may end (the
    session's display is shared by every test). Looks like harness.Session
    to a Shell, as xorg_display.XorgDisplay does."""

    def __init__(self):
        self.session = harness.session()
        self._shells = self.session._shells
        self.workdir = self.session.workdir
        self.certificate = self.session.certificate
        self._processes = []
        self.display = harness.start_x_server(
            lambda d: ["Xvfb", d, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
            range(200, 250), self._processes, "a private Xvfb")
        self.server = self._processes[0]
        harness.start_openbox(self.display, self._processes)

    def x(self, *args, check=True):
        return harness.run_x(self.display, *args, check=check)

    def close(self):
        harness.end_processes(self._processes)


class EndingTest(unittest.TestCase):
    """The ways a till's shell ends other than its window closing."""

    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def tearDown(self):
        self.session.start_page = None

    def socket_of(self, till):
        path = os.path.join(till.shell.tmp, SOCKET_NAME)
        harness.wait_until(lambda: os.path.lexists(path), 10, what="the instance socket")
        return path

    def test_a_stop_from_the_system_saves_the_moved_window_and_removes_the_socket(self):
        # Shutdown and service stops send SIGTERM, log-out SIGHUP, Ctrl+C SIGINT.
        for number, sent in enumerate((signal.SIGTERM, signal.SIGINT, signal.SIGHUP)):
            with self.subTest(signal=sent.name):
                till = Till(self)
                till.start()
                till.settle(lambda: till.view() == (1280, 820), "the configured size")
                socket_path = self.socket_of(till)
                x, y = 200 + 40 * number, 150 + 30 * number
                self.session.x("xdotool", "windowmove", "--sync", str(till.window), str(x), str(y), check=False)
                till.settle(lambda: till.frame()[:2] == (x, y), "the move")
                till.shell.kill(sent)
                self.assertEqual(till.shell.wait(20), 0, till.shell.stderr_text())
                saved = json.loads(till.read())["main"]
                self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"]), (x, y, 1280, 820))
                self.assertFalse(os.path.lexists(socket_path), "the instance socket is removed")

    def test_losing_the_x_server_saves_the_geometry_the_window_last_had(self):
        def server_ends(display, shell):
            display.server.terminate()
        def session_ends(display, shell):
            # At shutdown both are told to stop at once; which goes first decides the status.
            display.server.terminate()
            shell.kill(signal.SIGTERM)
        for number, (ending, end, statuses) in enumerate((("the X server ends", server_ends, (1,)),
                                                          ("the session ends", session_ends, (0, 1)))):
            with self.subTest(ending):
                display = PrivateDisplay()
                self.addCleanup(display.close)
                till = Till(self, display)
                till.start()
                till.settle(lambda: till.view() == (1280, 820), "the configured size")
                socket_path = self.socket_of(till)
                x, y = 260 + 30 * number, 190
                display.x("xdotool", "windowmove", "--sync", str(till.window), str(x), str(y), check=False)
                display.x("xdotool", "windowsize", "--sync", str(till.window), "1100", "760", check=False)
                till.settle(lambda: till.frame()[:2] == (x, y) and till.view() and till.view()[0] == 1100, "the move")
                view = till.view()
                end(display, till.shell)
                status = till.shell.wait(20)
                self.assertIn(status, statuses, till.shell.stderr_text())
                if status == 1:
                    self.assertIn("the connection to the display was lost", harness.log_texts(till.shell.stderr_text()))
                saved = json.loads(till.read())["main"]
                self.assertEqual((saved["x"], saved["y"], saved["width"], saved["height"]), (x, y) + view)
                self.assertFalse(os.path.lexists(socket_path), "the instance socket is removed")
                display.close()

    def test_a_record_of_the_largest_height_opens_without_a_toolkit_complaint(self):
        for height in (2147483647, 4294967295, 32767):
            with self.subTest(height=height):
                till = Till(self)
                till.write(written_form({"main": record(width=1000, height=height, x=200, y=150, prev_x=200,
                                                        prev_y=150)}))
                till.start()
                harness.wait_until(lambda: till.view(), 30, what="the page's view size")
                # What the toolkit has to say about the size it says at the window's first configures.
                time.sleep(1)
                self.assertEqual(till.view()[0], 1000)
                # As tall as the toolkit makes a window; the view has that less the menu bar.
                self.assertEqual(till.shell.geometry()["height"], 32767)
                till.close()
                stderr = till.shell.stderr_text()
                self.assertNotIn("Gtk-CRITICAL", stderr)
                self.assertNotIn("Gdk-WARNING", stderr)


class FullDiskShell(harness.Shell):
    """A shell whose data directory is a tiny tmpfs, full before it starts.
    The tmpfs lives in the shell's mount namespace, so what the shell left in
    it is copied out when it ends."""

    def __init__(self, data, **kwargs):
        self.data = data
        super().__init__(start=False, **kwargs)
        self.kept = os.path.join(self.session.workdir, f"kept-{id(self)}")
        self.listing = self.kept + ".list"
        self.start()

    def command(self):
        command = super().command()
        script = command[command.index("-c") + 1]
        state = f'"{self.data}/com.tillora.desktop"'
        prepare = (f'cp {state}/.window-state.json "$1.old" && '
                   f'mount -t tmpfs -o size=256k,nr_inodes=64 tmpfs "{self.data}" && mkdir {state} && '
                   f'cp "$1.old" {state}/.window-state.json && '
                   f'(dd if=/dev/zero of="{self.data}/filler" bs=4k 2>/dev/null; true) && ')
        finish = f'; cp {state}/.window-state.json "{self.kept}"; ls -A {state} | grep window-state > "{self.listing}"'
        script = prepare + script.replace('exec "$@"', '"$@"' + finish)
        command[command.index("-c") + 1] = script
        return command

    def windows(self):
        # The shell is a child of the wrapping shell script here, not its process.
        out = self.session.x("xdotool", "search", "--all", "--name", "^Tillora$", check=False)
        return [int(w) for w in out.split()]


@unittest.skipIf(xorg_display.unavailable(), xorg_display.unavailable() or "")
class SeveralMonitorsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = xorg_display.XorgDisplay()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.display.layout((1920, 1200, 0, 0), (1280, 1024, 1920, 0))

    def tearDown(self):
        harness.session().start_page = None

    def test_a_window_closed_on_the_second_monitor_reopens_there(self):
        till = Till(self, self.display)
        till.start()
        self.display.x("xdotool", "windowmove", "--sync", str(till.window), "2200", "300", check=False)
        till.settle(lambda: till.frame()[:2] == (2200, 300), "the move onto the second monitor")
        size = till.frame()[2:]
        saved = till.close()
        self.assertEqual((saved["x"], saved["y"]), (2200, 300))
        till.start()
        till.settle(lambda: till.frame() == (2200, 300) + size, "the second monitor")

    def test_with_its_monitor_gone_the_window_opens_centred_at_its_saved_size(self):
        till = Till(self, self.display)
        till.write(written_form({"main": record(width=1000, height=700, x=2200, y=300, prev_x=2200, prev_y=300)}))
        self.display.layout((1920, 1200, 0, 0))
        till.start()
        till.settle(lambda: till.view() == (1000, 700), "the saved size")
        x, y, width, height = till.frame()
        f = till.shell.geometry()["frame"]
        self.assertLessEqual(abs(x - (1920 - width - f["left"] - f["right"]) // 2), 2, till.frame())
        self.assertLessEqual(abs(y - (1200 - height - f["top"] - f["bottom"]) // 2), 2, till.frame())

    def test_a_window_with_only_its_bottom_right_corner_on_a_monitor_goes_back_there(self):
        till = Till(self, self.display)
        till.write(written_form({"main": record(width=800, height=600, x=-500, y=-400, prev_x=-500, prev_y=-400)}))
        till.start()
        till.settle(lambda: till.frame()[:2] == (-500, -400), "the saved position")


if __name__ == "__main__":
    unittest.main()

"""What another local user can reach of this user's till: nothing under its
data directory, and nothing of its single running copy; and a start that
finds a copy of an earlier release, listening under /tmp, hands over to it.
The other user is made for its tests (they need root) and removed after them."""

import json
import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness

IDENTIFIER = "com.tillora.desktop"
SOCKET_NAME = "com_tillora_desktop_si.sock"
TRACE = {"TILLORA_TEST_TRACE_SECOND_INSTANCE": "1"}
TRACE_LINE = "tillora-test: second instance"

# Run as the other user: every path it could open, list or enter, of those named.
REACHABLE = r"""
import json, os, sys
reached = []
for path in json.loads(sys.argv[1]):
    try:
        if os.path.isdir(path):
            os.listdir(path)
        else:
            open(path, "rb").close()
        reached.append(path)
    except OSError:
        pass
print(json.dumps(reached))
"""


def as_user(entry):
    return ["setpriv", f"--reuid={entry.pw_uid}", f"--regid={entry.pw_gid}", "--init-groups"]


class UsersShell(harness.Shell):
    """The real binary run as `entry`'s user, inside a Shell's mount namespace."""

    def __init__(self, entry, **kwargs):
        self.entry = entry
        super().__init__(**kwargs)

    def command(self):
        command = super().command()
        return command[:-1] + as_user(self.entry) + command[-1:]


def tree(root):
    """Every path under root, root included, links not followed."""
    found = [root]
    for parent, directories, files in os.walk(root):
        found += [os.path.join(parent, name) for name in directories + files]
    return found


class SharedTmpTestCase(unittest.TestCase):
    """Shells that share one /tmp, each stopped when the test ends."""

    @classmethod
    def setUpClass(cls):
        cls.session = harness.session()

    def setUp(self):
        self.session.reset()
        self.tmp = tempfile.mkdtemp(prefix="tmp-private-", dir=self.session.workdir)
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def shell(self, entry=None, **kwargs):
        shell = UsersShell(entry, tmp=self.tmp, **kwargs) if entry else harness.Shell(tmp=self.tmp, **kwargs)
        self.addCleanup(shell.stop)
        return shell

    def runtime_directory(self, entry=None):
        """A runtime directory in the shells' shared /tmp; returns the variable as the shells see it."""
        name = f"runtime-{entry.pw_uid if entry else os.geteuid()}"
        path = os.path.join(self.tmp, name)
        os.mkdir(path, 0o700)
        if entry:
            os.chown(path, entry.pw_uid, entry.pw_gid)
        return {"XDG_RUNTIME_DIR": f"/tmp/{name}"}


class OlderCopyTest(SharedTmpTestCase):
    def test_a_start_with_a_runtime_directory_hands_over_to_an_older_copy_on_tmp(self):
        # An earlier release listened on the shared path, as a start without a
        # runtime directory still does.
        older = self.shell(env=TRACE)
        older.wait_window()
        harness.wait_until(lambda: os.path.lexists(os.path.join(self.tmp, SOCKET_NAME)), 10,
                           what="the older copy's socket")
        later = self.shell(display=False, env=self.runtime_directory())
        self.assertEqual(later.wait(10), 0, later.stderr_text())
        harness.wait_until(lambda: TRACE_LINE in older.stderr_text(), 10, what="the older copy notified")
        self.assertIsNone(older.process.poll())


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("useradd") and shutil.which("setpriv"),
                     "needs root, useradd and setpriv to act as another user")
class AnotherLocalUserTest(SharedTmpTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        name = f"tillora-other-{os.getpid()}"
        subprocess.run(["userdel", "-r", "-f", name], capture_output=True)
        subprocess.run(["useradd", "-m", "-s", "/bin/sh", name], check=True, capture_output=True)
        cls.addClassCleanup(subprocess.run, ["userdel", "-r", "-f", name], capture_output=True)
        cls.other = pwd.getpwnam(name)

    def reachable_by_other(self, paths):
        result = subprocess.run(as_user(self.other) + ["/usr/bin/python3", "-c", REACHABLE, json.dumps(paths)],
                                capture_output=True, text=True, timeout=30, cwd="/")
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def assert_owner_only(self, root):
        for path in tree(root):
            info = os.lstat(path)
            if not stat.S_ISLNK(info.st_mode):
                self.assertEqual(stat.S_IMODE(info.st_mode) & 0o077, 0, f"{path} is {oct(info.st_mode)}")

    def test_another_user_reaches_nothing_under_the_data_directory(self):
        # A home as useradd leaves it, open to all, holding what an earlier
        # release left open too, and a link leading out of the directory.
        home = tempfile.mkdtemp(prefix="home-private-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        os.chmod(home, 0o755)
        data = os.path.join(home, ".local", "share", IDENTIFIER)
        os.makedirs(os.path.join(data, "webkit"))
        for directory in (os.path.join(home, ".local"), os.path.join(home, ".local", "share"), data,
                          os.path.join(data, "webkit")):
            os.chmod(directory, 0o755)
        earlier = os.path.join(data, "webkit", "left-by-an-earlier-run")
        with open(earlier, "w") as f:
            f.write("session")
        os.chmod(earlier, 0o644)
        outside = os.path.join(home, "outside.txt")
        with open(outside, "w") as f:
            f.write("not the till's")
        os.chmod(outside, 0o644)
        os.symlink(outside, os.path.join(data, "link-out"))

        shell = self.shell(home=home)
        shell.wait_window()
        # The hosted page keeps something in its local storage as it loads.
        self.session.wait_beacon("loaded", 30)
        harness.wait_until(lambda: os.path.exists(os.path.join(data, "cookies.sqlite")) and
                           os.listdir(os.path.join(data, "webkit", "localstorage")), 20,
                           what="the engine's files in the data directory")
        [network] = harness.child_processes(shell.pid, "WebKitNetworkPr")
        with open(f"/proc/{network}/status") as f:
            umask = next(line.split()[1] for line in f if line.startswith("Umask:"))
        self.assertEqual(umask, "0077", "the network process, which writes the cookies")
        self.assert_owner_only(data)
        self.assertEqual(self.reachable_by_other(tree(data)), [])

        shell.close_window()
        self.assertEqual(shell.wait(20), 0, shell.stderr_text())
        self.assert_owner_only(data)
        self.assertEqual(self.reachable_by_other(tree(data)), [])
        self.assertEqual(stat.S_IMODE(os.stat(outside).st_mode), 0o644, "the link's target is left alone")
        self.assertTrue(os.path.islink(os.path.join(data, "link-out")))

    def test_another_users_copy_neither_blocks_nor_joins_this_users_copy(self):
        # The other user's copy has no runtime directory, so its socket and
        # lock sit on the shared path under /tmp, where anyone's may.
        theirs = self.shell(self.other, home=self.other.pw_dir, env=TRACE)
        theirs.wait_window()
        shared = os.path.join(self.tmp, SOCKET_NAME)
        harness.wait_until(lambda: os.path.lexists(shared), 10, what="the other user's socket")
        self.assertEqual(os.lstat(shared).st_uid, self.other.pw_uid)
        self.assertEqual(os.lstat(shared + ".lock").st_uid, self.other.pw_uid)

        runtime = self.runtime_directory()
        mine = self.shell(env={**TRACE, **runtime})
        mine.wait_window()
        later = self.shell(display=False, env=runtime)
        self.assertEqual(later.wait(10), 0, later.stderr_text())
        harness.wait_until(lambda: TRACE_LINE in mine.stderr_text(), 10, what="this user's copy notified")

        # Their own later start still finds their copy, and only theirs.
        their_later = self.shell(self.other, home=self.other.pw_dir, display=False)
        self.assertEqual(their_later.wait(10), 0, their_later.stderr_text())
        harness.wait_until(lambda: TRACE_LINE in theirs.stderr_text(), 10, what="their copy notified")
        self.assertEqual(mine.stderr_text().count(TRACE_LINE), 1)
        self.assertEqual(theirs.stderr_text().count(TRACE_LINE), 1)
        self.assertIsNone(mine.process.poll())
        self.assertIsNone(theirs.process.poll())
        self.assertEqual(os.lstat(shared).st_uid, self.other.pw_uid, "their socket is left alone")
        mine_socket = os.lstat(os.path.join(self.tmp, runtime["XDG_RUNTIME_DIR"][len("/tmp/"):], SOCKET_NAME))
        self.assertEqual(stat.S_IMODE(mine_socket.st_mode), 0o600)


if __name__ == "__main__":
    unittest.main()

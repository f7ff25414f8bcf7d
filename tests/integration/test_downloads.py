"""Downloads against the real shell: the hosted page's own exports, started
on the user's tap in the top frame, land in the user's download folder under
a free, plain name, readable by the user alone; every other download (no tap
behind it, a file of another origin, a foreign widget's) lands nowhere."""

import os
import shutil
import stat
import tempfile
import time
import unittest

import harness

PAGE = "/downloads/page.html?how="
SITE_FILES = os.path.join(harness.SITE, "downloads", "files")
EXISTING = b"the till user's own export\n"
# What the shell and the engine keep in HOME of their own.
OWN_DATA = (".local/share/com.tillora.desktop", ".cache", ".local/share/webkitgtk", ".config/user-dirs.dirs")


def site_file(name):
    with open(os.path.join(SITE_FILES, name), "rb") as f:
        return f.read()


def home_files(home):
    found = {}
    for folder, _dirs, files in os.walk(home):
        for name in files:
            relative = os.path.relpath(os.path.join(folder, name), home)
            if not relative.startswith(OWN_DATA):
                found[relative] = os.lstat(os.path.join(folder, name))
    return found


class DownloadsTest(harness.SessionTestCase):
    def start(self, how, folder="Till exports", existing=None):
        """The shell on the export page; `folder` is the download folder the
        user's settings name, under HOME (None: no setting)."""
        self.session.reset()
        self.home = tempfile.mkdtemp(prefix=f"home-{how}-", dir=self.session.workdir)
        # Gone once the shell has stopped: other tests of the session look for stray files under it.
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        os.makedirs(os.path.join(self.home, ".config"))
        self.folder = os.path.join(self.home, folder or "Downloads")
        if folder:
            with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
                f.write(f'XDG_DOWNLOAD_DIR="$HOME/{folder}"\n')
        if existing:
            os.makedirs(self.folder)
            with open(os.path.join(self.folder, existing), "wb") as f:
                f.write(EXISTING)
        self.session.start_page = PAGE + how
        shell = harness.Shell(home=self.home)
        self.addCleanup(lambda: (shell.stop(), shell.wait(10)))
        shell.wait_window()
        self.assertEqual(self.session.wait_beacon("downloads:ready", 30), f'"{how}"')
        return shell

    def tap(self, shell, told=True):
        """One real click in the middle of the window, where the page's link
        lies; waits until the page tells of it, unless the page leaves (`told`
        false), which cancels its report."""
        seen = len(self.session.beacons("downloads:tapped"))
        geometry = shell.geometry()
        x, y = geometry["x"] + geometry["width"] // 2, geometry["y"] + geometry["height"] // 2
        self.session.x("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")
        if told:
            harness.wait_until(lambda: len(self.session.beacons("downloads:tapped")) > seen, 20, what="the tap")

    def saved_lines(self, shell):
        return [l for l in harness.log_texts(shell.stderr_text()) if l.startswith("saved a download")]

    def wait_saved(self, shell, count):
        return harness.wait_until(lambda: len(self.saved_lines(shell)) >= count and self.saved_lines(shell), 30,
                                  what=f"{count} saved download(s): {shell.stderr_text()}")

    def assert_private_file(self, path, data):
        info = os.lstat(path)
        self.assertTrue(stat.S_ISREG(info.st_mode), path)
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600, path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data, path)

    def test_hosted_export_on_a_tap_lands_in_the_download_folder_and_never_overwrites(self):
        sales = site_file("sales.csv")
        cases = (
            # (how, the download folder the user's settings name)
            ("attribute", "Till exports"),
            ("attachment", "Till exports"),
            ("blob", "Till exports"),
            ("attribute", None),
        )
        for how, folder in cases:
            with self.subTest(how=how, folder=folder):
                shell = self.start(how, folder, existing="sales.csv")
                self.tap(shell)
                self.wait_saved(shell, 1)
                self.tap(shell)
                lines = self.wait_saved(shell, 2)
                first, second = (os.path.join(self.folder, n) for n in ("sales (1).csv", "sales (2).csv"))
                origin = self.session.hosted_origin if how != "blob" else f"a blob of {self.session.hosted_origin}"
                self.assertEqual(lines, [f"saved a download from {origin} to {first}",
                                         f"saved a download from {origin} to {second}"])
                for path in (first, second):
                    self.assert_private_file(path, sales)
                with open(os.path.join(self.folder, "sales.csv"), "rb") as f:
                    self.assertEqual(f.read(), EXISTING, "the file already there is left as it was")
                self.assertEqual(sorted(os.listdir(self.folder)), ["sales (1).csv", "sales (2).csv", "sales.csv"])
                self.assertNotIn("s3cr3t", shell.stderr_text())
                self.assertIsNone(shell.process.poll())

    def test_a_name_aimed_out_of_the_folder_lands_as_a_plain_file_in_it(self):
        shell = self.start("named")
        self.tap(shell)
        self.wait_saved(shell, 1)
        names = os.listdir(self.folder)
        self.assertEqual(len(names), 1, names)
        self.assertFalse(names[0].startswith("."), names)
        self.assert_private_file(os.path.join(self.folder, names[0]), site_file("named"))
        self.assertEqual(list(home_files(self.home)), [os.path.join("Till exports", names[0])])
        self.assertFalse(os.path.lexists(os.path.join(self.session.workdir, ".profile")))

    def test_downloads_the_hosted_page_did_not_start_on_a_tap_land_nowhere(self):
        cases = (
            # (how, whether the test taps, the origin the refusal names)
            ("script", False, "hosted"),
            ("foreign", True, "foreign"),
            ("framed", True, "foreign"),
            ("framed-top", True, "hosted"),
        )
        for how, tapped, refused in cases:
            with self.subTest(how=how):
                shell = self.start(how)
                if how.startswith("framed"):
                    # The widget starts nothing of its own until it is tapped.
                    self.assertEqual(self.session.wait_beacon("downloads:started", 30), "0")
                if tapped:
                    self.tap(shell, told=how not in ("foreign", "framed-top"))
                origin = self.session.hosted_origin if refused == "hosted" else self.session.foreign_origin
                line = f"refused a download from {origin}"
                harness.wait_until(lambda: line in harness.log_texts(shell.stderr_text()), 20,
                                   what=f"the refusal: {shell.stderr_text()}")
                # A download let through would land within moments.
                time.sleep(2)
                self.assertEqual(home_files(self.home), {})
                self.assertEqual(self.saved_lines(shell), [])
                self.assertNotIn("s3cr3t", shell.stderr_text())
                self.assertIsNone(shell.process.poll())


if __name__ == "__main__":
    unittest.main()

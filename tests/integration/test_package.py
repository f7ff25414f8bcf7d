"""The Debian package as a till gets it: what it holds, and the shell it
installs started against the test origin, where the receipt page loads and
its print_silent call answers.

The package is the one `./dev package test` builds from the test build
(TILLORA_TEST_DEB names it), whose origin the harness serves. As root (CI's
throwaway machine) it is installed with apt-get and removed again; in any case
it is also unpacked into a scratch directory and run from there, since the
program finds its module from wherever it lies."""

import glob
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
from unittest import mock

import harness
from test_print import RECEIPT_WORDS, PrintSystem, pdf_words

APP_ID = "com.tillora.desktop"
HICOLOR_PNGS = {f"usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png": s for s in (32, 128, 256)}
BUNDLE_PNGS = {"usr/share/tillora/icons/32x32.png": 32, "usr/share/tillora/icons/128x128.png": 128,
               "usr/share/tillora/icons/128x128@2x.png": 256}
FILES = [
    "usr/bin/tillora",
    "usr/share/applications/com.tillora.desktop.desktop",
    "usr/share/metainfo/com.tillora.desktop.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    "usr/share/tillora/icons/icon.icns",
    "usr/share/tillora/icons/icon.ico",
    "usr/share/doc/tillora/copyright",
    "usr/share/doc/tillora/changelog.gz",
    "usr/share/man/man1/tillora.1.gz",
    *HICOLOR_PNGS, *BUNDLE_PNGS,
]
# The kiosk session: the display manager's entry, its script and window
# manager settings, and the user service that runs the shell.
KIOSK_FILES = [
    "usr/share/xsessions/tillora-kiosk.desktop",
    "usr/libexec/tillora/tillora-kiosk-session",
    "usr/share/tillora/kiosk-openbox.xml",
    "usr/lib/systemd/user/tillora-kiosk.service",
]
FILES += KIOSK_FILES
# Stand-ins the kiosk session script finds on its PATH: each notes how it was
# called; the service "runs" until a stop is asked. Each gives up after a
# minute, so a session script that leaves them behind leaves nothing running.
FAKE_SYSTEMCTL = """#!/bin/sh
echo "systemctl $*" >>"$KIOSK_LOG"
case " $* " in
  *" --wait "*) i=0; while [ ! -e "$KIOSK_LOG.stopped" ] && [ $((i += 1)) -lt 1200 ]; do sleep 0.05; done ;;
  *" stop "*) touch "$KIOSK_LOG.stopped" ;;
esac
"""
FAKE_DBUS_UPDATE = """#!/bin/sh
echo "dbus-update-activation-environment $*" >>"$KIOSK_LOG"
"""
FAKE_OPENBOX = """#!/bin/sh
echo "openbox $*" >>"$KIOSK_LOG"
trap 'echo "openbox ended" >>"$KIOSK_LOG"; exit 0' TERM
i=0; while [ $((i += 1)) -lt 1200 ]; do sleep 0.05; done
"""
# Libraries the program and its module link, which dpkg-shlibdeps must have found.
LINKED_PACKAGES = ["libc6", "libstdc++6", "libglib2.0-0", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libcups2",
                   "libsoup-3.0-0"]


def package_path():
    path = os.environ.get("TILLORA_TEST_DEB") or next(
        iter(sorted(glob.glob(os.path.join(harness.ROOT, "build", "package-test", "tillora_*.deb")))), "")
    if not os.path.isfile(path):
        raise AssertionError("no package to test: run ./dev package test (or set TILLORA_TEST_DEB)")
    return path


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def apt(*args):
    return subprocess.run(["apt-get", "-o", "DPkg::Lock::Timeout=300", "-y", "-q", *args],
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
                          capture_output=True, text=True, timeout=600)


class InstalledShell(harness.Shell):
    """The harness's shell, run from a program other than the build tree's."""

    def __init__(self, program, **kwargs):
        self.program = program
        super().__init__(**kwargs)

    def command(self):
        with mock.patch.object(harness, "binary", lambda: self.program):
            return super().command()


class PackageContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package_path()
        cls.root = tempfile.mkdtemp(prefix="tillora-deb-", dir="/var/tmp")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_name_version_and_architecture(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"tillora_0.2.0_{arch}.deb")
        self.assertEqual((self.field("Package"), self.field("Version"), self.field("Architecture")),
                         ("tillora", "0.2.0", arch))

    def test_depends_are_the_linked_libraries(self):
        depends = [d.strip().split(" ")[0] for d in self.field("Depends").split(",")]
        self.assertEqual([p for p in LINKED_PACKAGES if p not in depends], [], depends)

    def test_installed_files_and_module_in_the_multiarch_directory(self):
        missing = [f for f in FILES if not os.path.isfile(os.path.join(self.root, f))]
        self.assertEqual(missing, [])
        modules = glob.glob(os.path.join(self.root, "usr/lib/*-linux-*/tillora/tillora-gtk.so"))
        self.assertEqual(len(modules), 1, os.listdir(os.path.join(self.root, "usr/lib")))
        # The web engine loads every module of this folder into the page's process: it holds the shell's alone.
        web_process = os.path.join(os.path.dirname(modules[0]), "web-process")
        self.assertEqual(os.listdir(web_process), ["tillora-frame-reports.so"])
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin/tillora"), os.X_OK))

    def test_icons_have_their_sizes(self):
        for path, side in {**HICOLOR_PNGS, **BUNDLE_PNGS}.items():
            with self.subTest(path=path):
                self.assertEqual(png_size(os.path.join(self.root, path)), (side, side))

    def test_icon_containers_hold_pngs_of_their_sizes(self):
        with open(os.path.join(self.root, "usr/share/tillora/icons/icon.icns"), "rb") as f:
            icns = f.read()
        self.assertEqual((icns[:4], struct.unpack(">I", icns[4:8])[0]), (b"icns", len(icns)))
        at, kinds = 8, {}
        while at < len(icns):
            kind, length = icns[at:at + 4], struct.unpack(">I", icns[at + 4:at + 8])[0]
            self.assertEqual(icns[at + 8:at + 16], b"\x89PNG\r\n\x1a\n", kind)
            kinds[kind] = struct.unpack(">II", icns[at + 24:at + 32])
            at += length
        self.assertEqual(at, len(icns))
        self.assertEqual(kinds, {b"ic11": (32, 32), b"ic12": (64, 64), b"ic07": (128, 128), b"ic13": (256, 256),
                                 b"ic08": (256, 256), b"ic09": (512, 512)})

        with open(os.path.join(self.root, "usr/share/tillora/icons/icon.ico"), "rb") as f:
            ico = f.read()
        reserved, kind, count = struct.unpack("<HHH", ico[:6])
        self.assertEqual((reserved, kind), (0, 1))
        sides = []
        for i in range(count):
            width, height, _c, _r, _p, _b, size, offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
            image = ico[offset:offset + size]
            self.assertEqual((len(image), image[:8]), (size, b"\x89PNG\r\n\x1a\n"))
            side = width or 256
            self.assertEqual((width, height), (side % 256, side % 256))
            self.assertEqual(struct.unpack(">II", image[16:24]), (side, side))
            sides.append(side)
        self.assertIn(256, sides)
        self.assertIn(32, sides)

    def test_desktop_entry_and_metainfo_validate(self):
        for check in (["desktop-file-validate", "usr/share/applications/com.tillora.desktop.desktop"],
                      ["appstreamcli", "validate", "--no-net", "--no-color",
                       "usr/share/metainfo/com.tillora.desktop.metainfo.xml"]):
            with self.subTest(check=check[0]):
                result = subprocess.run(check, cwd=self.root, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_kiosk_session_entry_validates_and_names_its_script(self):
        entry = "usr/share/xsessions/tillora-kiosk.desktop"
        result = subprocess.run(["desktop-file-validate", entry], cwd=self.root, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(self.root, entry)) as f:
            self.assertIn("Exec=/usr/libexec/tillora/tillora-kiosk-session\n", f.read())
        self.assertTrue(os.access(os.path.join(self.root, "usr/libexec/tillora/tillora-kiosk-session"), os.X_OK))

    def test_kiosk_session_lasts_while_the_service_runs_and_stops_it_when_it_ends(self):
        script = os.path.join(self.root, "usr/libexec/tillora/tillora-kiosk-session")
        # How the session ends: the service is stopped for a reset, or the display manager ends the session.
        for ending in ("service stopped", "session ended"):
            with self.subTest(ending=ending):
                fakes = tempfile.mkdtemp(prefix="kiosk-fakes-", dir=self.root)
                log = os.path.join(fakes, "log")
                for name, text in (("systemctl", FAKE_SYSTEMCTL), ("openbox", FAKE_OPENBOX),
                                   ("dbus-update-activation-environment", FAKE_DBUS_UPDATE)):
                    with open(os.path.join(fakes, name), "w") as f:
                        f.write(text)
                    os.chmod(os.path.join(fakes, name), 0o755)
                env = {"PATH": fakes + ":/usr/bin:/bin", "DISPLAY": ":42", "XAUTHORITY": "/x/auth",
                       "KIOSK_LOG": log}
                session = subprocess.Popen([script], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                self.addCleanup(lambda p=session: p.poll() is None and p.kill())
                def lines():
                    if not os.path.exists(log):
                        return []
                    with open(log) as f:
                        return f.read().splitlines()
                harness.wait_until(lambda: "systemctl --user start --wait tillora-kiosk.service" in lines(), 20,
                                   what="the service started")
                self.assertIsNone(session.poll())
                if ending == "service stopped":
                    open(log + ".stopped", "w").close()
                else:
                    session.terminate()
                self.assertEqual(session.wait(20), 0)
                harness.wait_until(lambda: "openbox ended" in lines(), 10, what="the window manager ended")
                seen = lines()
                self.assertEqual(seen[0], "systemctl --user import-environment DISPLAY XAUTHORITY")
                self.assertIn("dbus-update-activation-environment --systemd DISPLAY XAUTHORITY", seen)
                self.assertIn("openbox --sm-disable --config-file /usr/share/tillora/kiosk-openbox.xml", seen)
                # The shell is never left running without its session.
                self.assertEqual(seen.count("systemctl --user stop tillora-kiosk.service"), 1, seen)

    def test_window_icon_is_the_packaged_picture(self):
        result = subprocess.run([os.path.join(harness.ROOT, "packaging", "make-icons"), "--check-window-icon",
                                 os.path.join(harness.ROOT, "config", "default_icon.cpp")],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_lintian_reports_no_error(self):
        result = subprocess.run(["lintian", "--fail-on", "error", self.deb], capture_output=True, text=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class InstalledShellTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package_path()
        cls.session = harness.session()

    def setUp(self):
        self.session.reset()
        self.session.start_page = "/print/receipt.html?call=silent"
        self.addCleanup(setattr, self.session, "start_page", None)
        self.cups = None
        if os.geteuid() == 0:
            self.cups = PrintSystem()
            self.addCleanup(self.cups.close)
            self.cups.add_queue("receipt", "Front Till Receipt")
            self.cups.set_default("receipt")

    def print_from(self, program):
        """Runs `program` on the receipt page; returns the page's print outcome."""
        socket = self.cups.socket if self.cups else os.path.join(self.session.workdir, "no-print-system.sock")
        shell = InstalledShell(program, env={"CUPS_SERVER": socket})
        self.addCleanup(shell.stop)
        shell.wait_window()
        self.assertEqual(shell.title(), "Tillora")
        self.assert_window_icon_is_the_packaged_one(shell, os.path.dirname(os.path.dirname(program)))
        outcomes = json.loads(self.session.wait_beacon("print", timeout=45))
        self.assertIn("/print/receipt.html?call=silent", self.session.requests(self.session.hosted_origin))
        return outcomes

    def assert_window_icon_is_the_packaged_one(self, shell, prefix):
        """The window's icon, as the window manager reads it, has the pixels of the 32 px theme icon."""
        words = shell.session.x("xprop", "-id", str(shell.window), "-notype", "32c", "_NET_WM_ICON")
        values = [int(v) for v in words.split("=", 1)[1].split(",")]
        self.assertEqual(values[:2], [32, 32], values[:2])
        shown = b"".join(bytes(((v >> 16) & 255, (v >> 8) & 255, v & 255, v >> 24)) for v in values[2:2 + 32 * 32])
        png = os.path.join(prefix, "share", "icons", "hicolor", "32x32", "apps", APP_ID + ".png")
        packaged = subprocess.run(["convert", png, "-depth", "8", "rgba:-"], capture_output=True, check=True,
                                  timeout=30).stdout
        self.assertEqual(len(packaged), 4096)
        self.assertEqual(shown, packaged)

    def assert_answers(self, outcomes):
        if self.cups:
            self.assertEqual(outcomes[0].get("resolved"), "printed", outcomes)
            words = [w for w, _x in pdf_words(self.cups.wait_output("receipt"))]
            self.assertEqual([w for w in RECEIPT_WORDS if w not in words], [], words)
        else:
            # No print system reachable: the call still answers, with nothing printed.
            self.assertEqual(outcomes[0].get("resolved"), "no_printer", outcomes)

    def test_unpacked_into_a_scratch_root(self):
        root = tempfile.mkdtemp(prefix="scratch-root-", dir=self.session.workdir)
        os.chmod(root, 0o755)
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True, timeout=60)
        self.assert_answers(self.print_from(os.path.join(root, "usr", "bin", "tillora")))

    def test_unpacked_shell_hears_its_frames(self):
        # The hosted page leaves by script only while the web-process module,
        # found beside the backend module, reports the page's frames.
        root = tempfile.mkdtemp(prefix="scratch-root-", dir=self.session.workdir)
        os.chmod(root, 0o755)
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True, timeout=60)
        self.session.start_page = "/hostile/pages/host.html?attack=location"
        shell = InstalledShell(os.path.join(root, "usr", "bin", "tillora"))
        self.addCleanup(shell.stop)
        shell.wait_window()
        landing = json.loads(self.session.wait_beacon("landing", timeout=30))
        self.assertEqual((landing["origin"], landing["via"]), (self.session.foreign_origin, "location"))

    @unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
    def test_installed_with_apt_get(self):
        result = apt("install", "--no-install-recommends", os.path.abspath(self.deb))
        self.addCleanup(apt, "purge", "tillora")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        listed = subprocess.run(["dpkg", "-L", "tillora"], capture_output=True, text=True, check=True).stdout
        self.assertIn("/usr/bin/tillora", listed.splitlines())
        self.assert_answers(self.print_from("/usr/bin/tillora"))

    @unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
    def test_kiosk_service_verifies_and_removal_leaves_no_kiosk_file(self):
        result = apt("install", "--no-install-recommends", os.path.abspath(self.deb))
        self.addCleanup(apt, "purge", "tillora")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual([f for f in KIOSK_FILES if not os.path.isfile("/" + f)], [])
        if shutil.which("systemd-analyze"):
            runtime = tempfile.mkdtemp(prefix="run-", dir=self.session.workdir)
            os.chmod(runtime, 0o700)
            verified = subprocess.run(["systemd-analyze", "--user", "--man=no", "verify",
                                       "/usr/lib/systemd/user/tillora-kiosk.service"],
                                      env=dict(os.environ, XDG_RUNTIME_DIR=runtime), capture_output=True, text=True,
                                      timeout=60)
            self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        removed = apt("remove", "tillora")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        left = [f for f in KIOSK_FILES + ["usr/libexec/tillora", "usr/bin/tillora"] if os.path.lexists("/" + f)]
        self.assertEqual(left, [])


if __name__ == "__main__":
    unittest.main()

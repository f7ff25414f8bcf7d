"""An Xorg server with the dummy video driver, for tests that need several
monitors (Xvfb shows the toolkit one monitor at most), with openbox on it.
Each output DUMMY0, DUMMY1, ... becomes one monitor; `layout` sets them."""

import os
import shutil
import tempfile

import harness

CONFIG = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
"""


def unavailable():
    """Why these tests cannot run here, or None."""
    if not shutil.which("Xorg") or not os.path.exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"):
        return "Xorg with the dummy video driver is not installed (scripts/install-deps)"
    if os.geteuid() != 0:
        return "Xorg with the dummy driver runs as root here"
    return None


class XorgDisplay:
    """Looks like harness.Session to a Shell: a display, a work directory, X tools."""

    def __init__(self):
        self.session = harness.session()
        # Shells started here are the session's too, so that it stops them at its end.
        self._shells = self.session._shells
        self.workdir = tempfile.mkdtemp(prefix="xorg-", dir=self.session.workdir)
        self.certificate = self.session.certificate
        config = os.path.join(self.workdir, "dummy.conf")
        with open(config, "w") as f:
            f.write(CONFIG)
        empty = os.path.join(self.workdir, "conf.d")
        os.mkdir(empty)
        self._processes = []
        self.display = harness.start_x_server(
            lambda d: ["Xorg", d, "-config", config, "-configdir", empty, "-logfile",
                       os.path.join(self.workdir, "xorg.log"), "-nolisten", "tcp", "-noreset"],
            range(150, 200), self._processes, "Xorg", timeout=15)
        self._modes = set()
        harness.start_openbox(self.display, self._processes)

    def x(self, *args, check=True):
        return harness.run_x(self.display, *args, check=check)

    def layout(self, *monitors):
        """monitors: (width, height, x, y) for DUMMY0, DUMMY1, ...; the other outputs go off."""
        for index, (width, height, x, y) in enumerate(monitors):
            mode = f"m{width}x{height}"
            if mode not in self._modes:
                self.x("xrandr", "--newmode", mode, "100.00", str(width), str(width + 8), str(width + 16),
                       str(width + 24), str(height), str(height + 1), str(height + 2), str(height + 3))
                self._modes.add(mode)
            self.x("xrandr", "--addmode", f"DUMMY{index}", mode, check=False)
            self.x("xrandr", "--output", f"DUMMY{index}", "--mode", mode, "--pos", f"{x}x{y}")
        for index in range(len(monitors), 4):
            self.x("xrandr", "--output", f"DUMMY{index}", "--off", check=False)
        width = max(w + x for w, _h, x, _y in monitors)
        height = max(h + y for _w, h, _x, y in monitors)
        self.x("xrandr", "--fb", f"{width}x{height}", check=False)
        expected = len(monitors)
        harness.wait_until(lambda: f"Monitors: {expected}" in self.x("xrandr", "--listmonitors"), 10,
                           what=f"{expected} monitors")

    def close(self):
        harness.end_processes(self._processes)


class ShellOn(harness.Shell):
    """A Shell on another display than the session's."""

    def __init__(self, display, env=None, **kwargs):
        super().__init__(env=dict(env or {}, DISPLAY=display.display), start=False, **kwargs)
        self.session = display
        self.start()

"""Integration harness: a virtual X server with a window manager, a loopback
HTTP server playing the hosted application, and the real shell binary run
with a temporary HOME and a /tmp of its own. A Shell started with
wayland=True runs on a weston compositor of the session's instead (headless,
or inside an X server of its own where a test needs input).

TILLORA_TEST_SCHEME=https serves both origins over TLS instead, as
https://localhost:PORT and https://localhost:PORT+1 (the foreign origin is
https too, so a hosted page may frame and navigate to it without mixed
content), with a self-signed certificate made for the session that every
Shell is told to trust. The https run needs a binary built for
https://localhost:28812 (the test-https preset)."""

import atexit
import http.server
import json
import os
import re
import shutil
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from processes import end_processes, process_stats  # noqa: E402,F401  (end_processes is the tests' too)
SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")
SCHEME = os.environ.get("TILLORA_TEST_SCHEME", "http")
if SCHEME not in ("http", "https"):
    raise RuntimeError(f"TILLORA_TEST_SCHEME must be http or https, not {SCHEME!r}")
# A certificate names a host, not an address, so the https origins use "localhost".
HOST = "localhost" if SCHEME == "https" else "127.0.0.1"
HOSTED_PORT = int(os.environ.get("TILLORA_TEST_PORT", "28812" if SCHEME == "https" else "28810"))
FOREIGN_PORT = HOSTED_PORT + 1
DEFAULT_BIN = os.path.join(ROOT, "build", "test-https" if SCHEME == "https" else "test", "src", "lib", "tillora")


def binary():
    return os.environ.get("TILLORA_BIN", DEFAULT_BIN)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def resident_bytes(pid):
    """A process's resident size. Unlike its proportional share it does not
    move when other processes map the same libraries."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no VmRSS for {pid}")


def settled_resident_bytes(pid):
    """The least of ten readings over a second: the heap breathes by a few
    MiB as the engine frees what it held for the last calls."""
    readings = []
    for _ in range(10):
        readings.append(resident_bytes(pid))
        time.sleep(0.1)
    return min(readings)


# A line of the shell's log: "Tillora: <UTC time> <level>: <text>".
LOG_LINE = re.compile(r"^Tillora: \S+ (?:debug|info|notice|warning|error): (.*)$")


def log_texts(stderr):
    """The texts of the shell's log lines in `stderr`, without their time and level."""
    return [m.group(1) for m in map(LOG_LINE.match, stderr.splitlines()) if m]


def child_processes(pid, name):
    """Processes whose parent is `pid` and whose command name starts with `name`."""
    return [child for child, comm, ppid in process_stats() if ppid == pid and comm.startswith(name)]


def run_x(display, *args, check=True):
    """Runs an X tool (xdotool, xwininfo, xprop, xrandr) against `display`; its output."""
    result = subprocess.run(list(args), env=dict(os.environ, DISPLAY=display),
                            capture_output=True, text=True, timeout=20)
    if check and result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed: {result.stderr.strip()}")
    return result.stdout


def start_x_server(command, numbers, processes, what, timeout=10):
    """Starts an X server (command(display) is its argument list) on the
    first free display number of `numbers`, adds it to `processes` and
    returns the display."""
    for number in numbers:
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        display = f":{number}"
        server = subprocess.Popen(command(display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}") or server.poll() is not None,
                       timeout, what=what)
        except TimeoutError:
            server.kill()
            continue
        if server.poll() is not None:
            continue
        processes.append(server)
        return display
    raise RuntimeError(f"no free X display number for {what}")


def start_openbox(display, processes):
    """Starts the window manager on `display` and waits until it manages it."""
    env = dict(os.environ, DISPLAY=display)
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(wm)
    wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True).stdout,
        10, what="openbox")


class _SiteHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the site folder. A file may carry extra response headers in a
    sidecar "<file>.headers" of "Name: value" lines."""

    server_version = "TilloraTestSite"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=SITE, **kwargs)

    def log_message(self, *args):
        pass

    def end_headers(self):
        path = self.translate_path(urllib.parse.urlsplit(self.path).path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        sidecar = path + ".headers"
        if os.path.isfile(sidecar):
            with open(sidecar) as f:
                for line in f:
                    if ":" in line:
                        name, value = line.split(":", 1)
                        self.send_header(name.strip(), value.strip())
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def _record(self):
        self.server.session._record(self.server.origin, self.command, self.path)

    def do_GET(self):
        self._record()
        parts = urllib.parse.urlsplit(self.path)
        if parts.path == "/__beacon":
            query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
            name = query.get("name", [""])[0]
            value = query.get("value", [""])[0]
            self.server.session._beacon(name, value)
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
            return
        start = self.server.session.start_page
        if parts.path == "/" and start and self.server.origin == self.server.session.hosted_origin:
            self.send_response(302)
            self.send_header("Location", start)
            self.end_headers()
            return
        super().do_GET()

    def do_POST(self):
        self._record()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        parts = urllib.parse.urlsplit(self.path)
        if parts.path.startswith("/hostile/pages/"):
            # A form posted to a hostile page is answered with that page.
            super().do_GET()
            return
        if parts.path == "/__beacon":
            try:
                message = json.loads(body or b"{}")
            except ValueError:
                message = {}
            self.server.session._beacon(str(message.get("name", "")), message.get("value"))
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.wfile.write(b'"ok"')


def self_signed_certificate(directory):
    """A self-signed certificate for "localhost" in `directory`; returns (pem, key) paths."""
    cert = os.path.join(directory, "localhost.pem")
    key = os.path.join(directory, "localhost.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return cert, key


def serve_tls(server, certificate):
    """Has `server` answer over TLS with `certificate` (pem, key); each handshake runs on its connection's thread."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*certificate)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so a
        # client that stalls mid-handshake holds up no one else.
        if isinstance(request, ssl.SSLSocket):
            request.do_handshake()
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        # A shell stopped mid-response, or one refusing the certificate, is
        # a client going away, not a fault of the server.
        if isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            return
        super().handle_error(request, client_address)


class Session:
    """The shared X server, window manager and the two loopback origins."""

    def __init__(self):
        # Outside /tmp: each shell gets a /tmp of its own, which would hide
        # homes kept there.
        self.workdir = tempfile.mkdtemp(prefix="tillora-it-", dir="/var/tmp")
        self._lock = threading.Lock()
        self._requests = []
        self._beacons = []
        self._processes = []
        self._shells = []
        self._westons = {}
        # A path the hosted origin's "/" redirects to, so that a test can have
        # the shell open a page of its own; None serves index.html.
        self.start_page = None
        self.display = self._start_x()
        self.certificate = self._make_certificate() if SCHEME == "https" else None
        self.hosted_origin = f"{SCHEME}://{HOST}:{HOSTED_PORT}"
        self.foreign_origin = f"{SCHEME}://{HOST}:{FOREIGN_PORT}"
        # The foreign server under the loopback address's other name: another site.
        self.cross_site_origin = f"{SCHEME}://{'127.0.0.1' if HOST == 'localhost' else 'localhost'}:{FOREIGN_PORT}"
        self._servers = [self._serve(HOSTED_PORT, self.hosted_origin), self._serve(FOREIGN_PORT, self.foreign_origin)]
        atexit.register(self.close)

    # X server and window manager
    def _start_x(self):
        display = start_x_server(
            lambda d: ["Xvfb", d, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
            range(90, 140), self._processes, "Xvfb")
        start_openbox(display, self._processes)
        return display

    def _make_certificate(self):
        return self_signed_certificate(self.workdir)

    def _serve(self, port, origin):
        server = _Server(("127.0.0.1", port), _SiteHandler)
        if self.certificate:
            serve_tls(server, self.certificate)
        server.session = self
        server.origin = origin
        threading.Thread(target=server.serve_forever, daemon=True).start()
        return server

    def weston(self, kind="headless"):
        """The session's weston ("headless", or "x11" inside an Xvfb of its own, with a seat), started once."""
        if kind not in self._westons:
            self._westons[kind] = Weston(self.workdir, kind)
        return self._westons[kind]

    def stop_hosted(self):
        """Ends the hosted origin's server, so that connecting to it is refused."""
        if self._servers[0] is None:
            return
        self._servers[0].shutdown()
        self._servers[0].server_close()
        self._servers[0] = None

    def serve_hosted(self):
        if self._servers[0] is None:
            self._servers[0] = self._serve(HOSTED_PORT, self.hosted_origin)

    def close(self):
        # A compositor that goes first takes its clients down with a broken pipe.
        for shell in self._shells:
            shell.stop()
        self._shells = []
        for weston in self._westons.values():
            weston.close()
        self._westons = {}
        self._servers = [server for server in self._servers if server is not None]
        for server in self._servers:
            server.shutdown()
            server.server_close()
        self._servers = []
        end_processes(self._processes)
        shutil.rmtree(self.workdir, ignore_errors=True)

    # What the servers saw
    def _record(self, origin, method, path):
        with self._lock:
            self._requests.append((origin, method, path))

    def _beacon(self, name, value):
        with self._lock:
            self._beacons.append((name, value))

    def requests(self, origin=None):
        with self._lock:
            return [path for (o, _m, path) in self._requests if origin is None or o == origin]

    def latest_beacon(self, name, predicate=lambda value: True, timeout=20):
        """Waits until the newest beacon `name` satisfies `predicate`; returns its value."""
        def newest():
            values = self.beacons(name)
            if not values:
                return None
            value = json.loads(values[-1])
            return (value,) if predicate(value) else None
        try:
            return wait_until(newest, timeout, what=f"beacon {name!r}")[0]
        except TimeoutError:
            values = self.beacons(name)
            raise AssertionError(f"beacon {name!r} never matched; last {values[-1] if values else None}") from None

    def beacons(self, name):
        with self._lock:
            return [value for (n, value) in self._beacons if n == name]

    def wait_beacon(self, name, timeout=20):
        return wait_until(lambda: self.beacons(name), timeout, what=f"beacon {name!r}")[0]

    def reset(self):
        with self._lock:
            self._requests.clear()
            self._beacons.clear()

    def env(self):
        return {"DISPLAY": self.display}

    def x(self, *args, check=True):
        """Runs an X tool (xdotool, xwininfo, xprop) against the session's display."""
        return run_x(self.display, *args, check=check)


_session = None


class SessionTestCase(unittest.TestCase):
    """Tests that run the real shell on the session's display and origins:
    each test starts from a fresh session state, and every shell it starts
    is stopped at its end."""

    @classmethod
    def setUpClass(cls):
        cls.session = session()

    def setUp(self):
        self.session.reset()

    def tearDown(self):
        self.session.start_page = None

    @staticmethod
    def stop(shell):
        shell.stop()
        shell.wait(10)

    def logged(self, shell, pattern, count, timeout):
        """Waits until `pattern` matches `count` lines of the shell's stderr; every match, as findall gives it."""
        return wait_until(lambda: len(pattern.findall(shell.stderr_text())) >= count and
                          pattern.findall(shell.stderr_text()), timeout, interval=0.1,
                          what=f"{count} line(s) matching {pattern.pattern!r}")

    def assert_notice_drawn(self, shell):
        path = shell.screenshot(os.path.join(self.session.workdir, f"notice-{shell.pid}.png"))
        colours = int(subprocess.run(["convert", path, "-format", "%k", "info:"], capture_output=True, text=True,
                                     check=True, timeout=30).stdout)
        # A blank view is one colour; the notice's text and button bring many.
        self.assertGreater(colours, 8, "the window shows no notice")

    def start_shell(self, page, env=None, window=True):
        """The shell on `page` of the hosted origin, stopped when the test ends."""
        self.session.start_page = page
        shell = Shell(env=env)
        self.addCleanup(self.stop, shell)
        if window:
            shell.wait_window()
        return shell


def session():
    global _session
    if _session is None:
        _session = Session()
    return _session


class Shell:
    """One run of the real binary. Its /tmp is a private directory (shared
    between Shells given the same `tmp`), bind-mounted in a mount namespace of
    its own, since the instance socket's path under /tmp is fixed."""

    def __init__(self, tmp=None, home=None, env=None, close_std=False, display=True, start=True, wayland=None):
        self.session = session()
        self.weston = None
        if wayland:
            self.weston = self.session.weston("headless" if wayland is True else wayland)
        self.tmp = tmp or tempfile.mkdtemp(prefix="tmp-", dir=self.session.workdir)
        os.chmod(self.tmp, 0o1777)
        self.home = home or tempfile.mkdtemp(prefix="home-", dir=self.session.workdir)
        self._stderr_path = os.path.join(self.session.workdir, f"stderr-{os.getpid()}-{id(self)}.txt")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
        }
        if self.weston:
            self.env.update(self.weston.env() if display else {"GDK_BACKEND": "wayland"})
        else:
            self.env["GDK_BACKEND"] = "x11"
            if display:
                self.env["DISPLAY"] = self.session.display
        if self.session.certificate:
            self.env["TILLORA_TEST_TRUSTED_CERT"] = f"localhost:{self.session.certificate[0]}"
        self.env.update(env or {})
        self.close_std = close_std
        self.process = None
        if start:
            self.start()

    def command(self):
        # A checkout that itself lives under /tmp stays visible: it is bound
        # into the private directory first, which then goes over /tmp whole.
        keep = sorted({os.path.realpath(p).split("/")[2] for p in (ROOT, binary())
                       if os.path.realpath(p).startswith("/tmp/")})
        inner = ""
        for name in keep:
            inner += f'mkdir -p "$1/{name}" && mount --bind "/tmp/{name}" "$1/{name}" && '
        inner += 'mount --rbind "$1" /tmp && shift && '
        if self.close_std:
            inner += 'exec 0<&- 1>&- 2>&- "$@"'
        else:
            inner += 'exec "$@"'
        isolate = ["unshare", "--mount", "--propagation", "private"]
        if os.geteuid() != 0:
            isolate = ["unshare", "--map-root-user", "--mount", "--propagation", "private"]
        return isolate + ["sh", "-c", inner, "sh", self.tmp, binary()]

    def start(self):
        self._stderr = open(self._stderr_path, "wb")
        self.process = subprocess.Popen(self.command(), env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self._stderr)
        self.pid = self.process.pid
        self.session._shells.append(self)
        return self

    # Windows
    def windows(self):
        out = self.session.x("xdotool", "search", "--all", "--pid", str(self.pid), "--name", "^Tillora$", check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, timeout=30):
        def visible():
            for window in self.windows():
                if "Map State: IsViewable" in self.session.x("xwininfo", "-id", str(window), check=False):
                    return window
            if self.process.poll() is not None:
                raise RuntimeError(f"the shell ended with {self.process.returncode}: {self.stderr_text()}")
            return None
        self.window = wait_until(visible, timeout, what="the shell's window")
        return self.window

    def geometry(self, window=None):
        """Content-area geometry as the X server reports it, plus the frame."""
        info = self.session.x("xwininfo", "-id", str(window or self.window))
        values = {}
        for line in info.splitlines():
            line = line.strip()
            for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                              ("Width:", "width"), ("Height:", "height")):
                if line.startswith(key):
                    values[name] = int(line.split(":")[1])
            if line.startswith("Map State:"):
                values["map_state"] = line.split(":")[1].strip()
        extents = self.session.x("xprop", "-id", str(window or self.window), "_NET_FRAME_EXTENTS", check=False)
        if "=" in extents:
            left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
            values["frame"] = {"left": left, "right": right, "top": top, "bottom": bottom}
        return values

    def title(self):
        return self.session.x("xdotool", "getwindowname", str(self.window)).strip()

    def screenshot(self, path):
        subprocess.run(["import", "-window", str(self.window), path],
                       env=dict(os.environ, DISPLAY=self.session.display), check=True, timeout=30)
        return path

    def close_window(self):
        """A close request through the window manager, as the close button sends."""
        self.session.x("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        self.session.x("xdotool", "key", "--clearmodifiers", "alt+F4")

    # Process
    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout)
        finally:
            if self.process.returncode is not None:
                self._stderr.close()

    def kill(self, sig=signal.SIGKILL):
        self.process.send_signal(sig)

    def stderr_text(self):
        if not self._stderr.closed:
            self._stderr.flush()
        with open(self._stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        if self.process and not self._stderr.closed:
            self._stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Weston:
    """A weston compositor with a runtime directory of its own under the
    session's directory, which a shell's private /tmp does not hide. The
    headless back end has no input seat; the x11 one runs inside an Xvfb of
    its own and has a pointer and a keyboard that xdotool drives."""

    SOCKET = "wayland-tillora"
    OUTPUT = (1900, 1060)

    def __init__(self, workdir, kind="headless"):
        if kind not in ("headless", "x11"):
            raise ValueError(f"no weston back end {kind!r}")
        self.kind = kind
        self.runtime = tempfile.mkdtemp(prefix=f"wl-{kind}-", dir=workdir)
        os.chmod(self.runtime, 0o700)
        self.socket = os.path.join(self.runtime, self.SOCKET)
        self._processes = []
        self.x_display = None
        command = ["weston", "--idle-time=0", "--no-config", "--debug", "--use-pixman", f"--socket={self.SOCKET}"]
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        if kind == "headless":
            command += ["--backend=headless-backend.so", "--width=1920", "--height=1080"]
            env.pop("DISPLAY", None)
        else:
            self.x_display = self._start_xvfb()
            env["DISPLAY"] = self.x_display
            # An output smaller than the screen leaves room to park the pointer
            # outside, which weston needs to see it enter before it takes clicks.
            command += ["--backend=x11-backend.so", f"--width={self.OUTPUT[0]}", f"--height={self.OUTPUT[1]}"]
        self.log_path = os.path.join(self.runtime, "weston.log")
        log = open(self.log_path, "wb")
        weston = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self._processes.append(weston)
        try:
            wait_until(lambda: os.path.exists(self.socket) or weston.poll() is not None, 15, what="weston")
        except TimeoutError:
            self.close()
            raise
        if weston.poll() is not None:
            self.close()
            raise RuntimeError(f"weston ended with {weston.returncode}: {self.log()}")

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten",
                                 "tcp", "-noreset"], pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self._processes.append(xvfb)
        with os.fdopen(read_fd, "rb") as f:
            number = f.readline().strip().decode()
        if not number:
            raise RuntimeError("Xvfb for weston's x11 back end did not start")
        return ":" + number

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def env(self):
        """What a shell needs to reach this compositor; the socket's path is absolute."""
        return {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime}

    def client(self, *args, cwd=None, timeout=20):
        """Runs one of weston's own clients against the compositor."""
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.SOCKET)
        env.pop("DISPLAY", None)
        return subprocess.run(list(args), env=env, cwd=cwd, capture_output=True, text=True, timeout=timeout)

    def toplevels(self):
        """{pid: (title, (x0, y0, x1, y1))} of the top-level windows, from the compositor's scene graph."""
        lines = self.client("weston-debug", "scene-graph").stdout.splitlines()
        found = {}
        for number, line in enumerate(lines):
            view = re.search(r"PID (\d+),.*top-level window '(.*)' of", line)
            box = re.search(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)", " ".join(lines[number + 1:number + 2]))
            if view:
                found[int(view.group(1))] = (view.group(2), tuple(int(v) for v in box.groups()) if box else None)
        return found

    def screenshot(self, directory):
        """The whole output as a PNG, by weston-screenshooter, in a folder of its own under `directory`
        (the file is named after the second it was taken in); returns its path."""
        folder = tempfile.mkdtemp(prefix="shot-", dir=directory)
        result = self.client("weston-screenshooter", cwd=folder)
        if result.returncode != 0:
            raise RuntimeError(f"weston-screenshooter failed ({result.returncode}): {result.stderr.strip()}")
        made = os.listdir(folder)
        if len(made) != 1:
            raise RuntimeError(f"weston-screenshooter wrote {made}")
        return os.path.join(folder, made[0])

    def x(self, *args):
        """Runs an X tool against the Xvfb that the x11 back end draws into."""
        return subprocess.run(list(args), env=dict(os.environ, DISPLAY=self.x_display), capture_output=True,
                              text=True, timeout=20)

    def close(self):
        end_processes(self._processes)

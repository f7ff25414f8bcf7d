"""The administrator's origin file with the real binary: a file only root can
have written names the origin that --version shows and the window loads, and
that origin alone gets the bridge; a file anyone else could have written, or
one naming no origin the till may load, stops every start with one line; no
file leaves the compiled-in origin, silently. The test build reads the file
TILLORA_TEST_ORIGIN_FILE names, in a directory under /run made for each test,
since the whole path to a trusted file must be root's."""

import json
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import threading
import unittest
import urllib.parse

import harness

NOBODY = 65534
REFUSED = 3
KEY = "test-key-for-the-origin-file"
# The second origin's server listens just below the compiled-in origin's port:
# the bridge page frames the next port up and ends by going there, so both
# its frame and its last page are the compiled-in origin's.
SECOND_PORT = harness.HOSTED_PORT - 1
SECOND_ORIGIN = f"{harness.SCHEME}://{harness.HOST}:{SECOND_PORT}"


def run_without_display(*arguments, env=None):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                   "HOME": tempfile.mkdtemp(prefix="home-", dir=harness.session().workdir)}
    environment.update(env or {})
    return subprocess.run([harness.binary(), *arguments], env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=20)


class _FirstPageHandler(harness._SiteHandler):
    """The site, with "/" sent on to the page the test chose."""

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path == "/":
            self._record()
            self.send_response(302)
            self.send_header("Location", self.server.first_page)
            self.end_headers()
            return
        super().do_GET()


@unittest.skipUnless(os.geteuid() == 0, "needs root: the origin file must be root's")
class OriginFileTest(harness.SessionTestCase):
    def setUp(self):
        super().setUp()
        self.directory = tempfile.mkdtemp(prefix="tillora-origin-", dir="/run")
        os.chmod(self.directory, 0o755)
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.path = os.path.join(self.directory, "origin")

    def write(self, text, mode=0o644, path=None):
        path = path or self.path
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def env(self):
        return {"TILLORA_TEST_ORIGIN_FILE": self.path}

    def serve_second_origin(self, first_page):
        server = harness._Server(("127.0.0.1", SECOND_PORT), _FirstPageHandler)
        if self.session.certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*self.session.certificate)
            server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
        server.session = self.session
        server.origin = SECOND_ORIGIN
        server.first_page = first_page
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

    def beacon(self, name, timeout=60):
        return json.loads(self.session.wait_beacon(name, timeout))

    def test_version_shows_the_origin_in_force_and_where_it_came_from(self):
        built_in = f"origin {self.session.hosted_origin} (built in)\n"
        cases = (
            ("no file", None, built_in),
            ("no directory", os.path.join(self.directory, "etc", "origin"), built_in),
            ("the file", self.write("https://Till.Example.com:443/\n"),
             f"origin https://till.example.com (from {self.path})\n"),
        )
        for what, path, line in cases:
            with self.subTest(what):
                result = run_without_display("--version", env={"TILLORA_TEST_ORIGIN_FILE": path or self.path + ".none"})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertIn(line, result.stdout)
        with self.subTest("help names the file's origin"):
            result = run_without_display("--help", env=self.env())
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(" at https://till.example.com.\n", result.stdout)

    def test_a_file_anyone_but_root_could_have_written_or_naming_no_origin_stops_every_start(self):
        def world_writable(test):
            test.write("https://till.example.com\n", 0o666)
            return "it is writable by others"

        def not_roots(test):
            os.chown(test.write("https://till.example.com\n"), NOBODY, NOBODY)
            return f"it is owned by uid {NOBODY}, not by root"

        def link(test):
            os.symlink(test.write("https://till.example.com\n", path=test.path + ".real"), test.path)
            return "it is a symbolic link"

        def directory_open_to_others(test):
            os.chmod(test.directory, 0o777)
            test.write("https://till.example.com\n")
            return f"the directory {test.directory} is writable by others"

        def plain_http_on_a_public_host(test):
            test.write("http://till.example.com\n")
            return "'http://till.example.com' is plain http on a host that is not loopback: only https is allowed there"

        def two_lines(test):
            test.write("https://till.example.com\nhttps://other.example\n")
            return "it holds more than one line"

        def empty(test):
            test.write("")
            return "it is empty"

        for make in (world_writable, not_roots, link, directory_open_to_others, plain_http_on_a_public_host,
                     two_lines, empty):
            for arguments in (["--version"], ["--help"], []):
                with self.subTest(make.__name__, arguments=arguments):
                    shutil.rmtree(self.directory)
                    os.mkdir(self.directory, 0o755)
                    reason = make(self)
                    result = run_without_display(*arguments, env=self.env())
                    self.assertEqual(result.returncode, REFUSED, result.stderr)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(result.stderr.splitlines(), [
                        f"tillora: refused {self.path}: {reason}; "
                        "the till does not start until the file is put right or removed"])

    def test_a_refused_file_opens_no_window_and_asks_no_origin_for_anything(self):
        self.write(f"{SECOND_ORIGIN}\n", 0o646)
        shell = harness.Shell(env=self.env())
        self.addCleanup(self.stop, shell)
        self.assertEqual(shell.wait(30), REFUSED, shell.stderr_text())
        self.assertIn("it is writable by others", shell.stderr_text())
        self.assertEqual(shell.windows(), [])
        self.assertEqual(self.session.requests(), [])

    def test_the_window_loads_the_files_origin_and_only_that_origin_gets_the_bridge(self):
        self.serve_second_origin(f"/bridge/calls.html?key={KEY}")
        self.write(f"{SECOND_ORIGIN}/\n")
        shell = harness.Shell(env={**self.env(), "TILLORA_TEST_INVOKE_KEY": KEY})
        self.addCleanup(self.stop, shell)
        shell.wait_window()
        # Answered "not found" rather than "not allowed": the permission table let the call through.
        self.assertEqual(self.beacon("call:smoke_done"), {"rejected": "Command smoke_done not found"})
        self.assertEqual(self.beacon("call:undeclared"), {"rejected": "Command open_safe not allowed by ACL"})
        frame = self.beacon("frame")
        self.assertEqual(frame["origin"], self.session.hosted_origin)
        self.assertEqual((frame["shell"], frame["bridge"], frame["ipc"]), (False, "undefined", "undefined"))
        page = self.beacon("foreign:page")
        self.assertEqual(page["origin"], self.session.hosted_origin)
        self.assertEqual((page["shell"], page["bridge"], page["ipc"]), (False, "undefined", "undefined"))
        self.assertIn("/", self.session.requests(SECOND_ORIGIN))
        self.assertNotIn("/", self.session.requests(self.session.hosted_origin))
        self.assertNotRegex(shell.stderr_text(), re.escape(self.path))


if __name__ == "__main__":
    unittest.main()

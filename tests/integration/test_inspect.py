"""Inspecting a page: the engine's inspector listens only when --inspect or
TILLORA_INSPECT asks for it, and then on the loopback address only; an
inspector setting inherited from the environment opens no port."""

import socket
import time
import unittest
import urllib.request

import harness

PAGE = "/log/page.html"
# What a careless environment could hand down: the engine's own settings,
# on every address.
INHERITED = {"WEBKIT_INSPECTOR_SERVER": "0.0.0.0:9333", "WEBKIT_INSPECTOR_HTTP_SERVER": "0.0.0.0:9334"}


def listening():
    """The TCP sockets listening in this network namespace, as (address, port)."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except FileNotFoundError:
            continue
        for row in rows:
            fields = row.split()
            if fields[3] != "0A":
                continue
            address, port = fields[1].split(":")
            found.append((address, int(port, 16)))
    return found


def loopback(address):
    # 127.0.0.1 as /proc writes it (little-endian), or ::1, or ::ffff:127.x.y.z.
    return (address.endswith("7F") and len(address) == 8) or address == "0" * 24 + "01000000" or \
        address.startswith("0000000000000000FFFF0000") and address.endswith("7F")


class InspectTest(harness.SessionTestCase):
    def setUp(self):
        super().setUp()
        self.before = set(listening())

    def opened(self):
        """Listening sockets the shell opened."""
        return set(listening()) - self.before

    def test_nothing_listens_unless_asked_even_with_inherited_settings(self):
        for env in ({}, INHERITED, dict(INHERITED, TILLORA_INSPECT="0")):
            with self.subTest(env=env):
                shell = self.start_shell(PAGE, env=env)
                self.session.wait_beacon("log:done", 30)
                # The engine opens its server as it starts: the page has loaded by now.
                time.sleep(1)
                self.assertEqual(self.opened(), set(), shell.stderr_text())
                self.assertNotIn("can be inspected", shell.stderr_text())
                self.stop(shell)
                self.session.reset()

    def test_asked_for_it_listens_on_loopback_only(self):
        for setting, port in (("1", 9222), ("9345", 9345)):
            with self.subTest(setting=setting):
                shell = self.start_shell(PAGE, env=dict(INHERITED, TILLORA_INSPECT=setting))
                self.session.wait_beacon("log:done", 30)
                harness.wait_until(lambda: any(p == port for _a, p in self.opened()), 20,
                                   what=f"the inspector on port {port}")
                opened = self.opened()
                self.assertTrue(all(loopback(a) for a, _p in opened), opened)
                self.assertFalse({9333, 9334} & {p for _a, p in opened}, opened)
                self.assertIn(f"the page can be inspected at http://127.0.0.1:{port}", shell.stderr_text())
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=20) as answer:
                    self.assertEqual(answer.status, 200)
                # Not on the machine's other addresses: here the namespace has
                # only loopback, so a connection to any other address of it fails.
                with self.assertRaises(OSError):
                    socket.create_connection(("127.0.0.2", port), timeout=5).close()
                self.stop(shell)
                self.session.reset()
                harness.wait_until(lambda: not self.opened(), 20, what="the inspector to close")


if __name__ == "__main__":
    unittest.main()

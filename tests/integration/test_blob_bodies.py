"""Calls whose bodies are Blobs, which the web engine cannot hand over to the
shell: each is refused, and refusing them costs the shell no memory."""

import json
import unittest

import harness

KEY = "test-key-known-only-to-the-hosted-page"
UNREADABLE = "the request body holds a Blob or a file, which the shell does not read"


class BlobBodyTest(harness.SessionTestCase):
    def test_thirty_thousand_blob_bodies_leave_no_memory_behind(self):
        # The heap's own swings reach a few MiB either way; a body kept back
        # costs about 2 KiB, which over this many calls is 60 MiB.
        shell = self.start_shell(f"/hostile/requests/blob-flood.html?key={KEY}", env={"TILLORA_TEST_INVOKE_KEY": KEY})
        self.assertEqual(json.loads(self.session.wait_beacon("blobs:first", 30)), {"status": 500, "body": UNREADABLE})
        self.assertEqual(json.loads(self.session.wait_beacon("blobs:warm", 120)), {"500": 5000})
        before = harness.settled_resident_bytes(shell.pid)
        self.assertEqual(json.loads(self.session.wait_beacon("blobs:done", 300)), {"500": 30000})
        grown = harness.settled_resident_bytes(shell.pid) - before
        self.assertLess(grown, 8 * 1024 * 1024, f"the shell grew by {grown} bytes over 30,000 Blob bodies")
        self.assertIsNone(shell.process.poll(), shell.stderr_text())


if __name__ == "__main__":
    unittest.main()

"""Checks that the start-up bench's two new measures measure what they say:
the tree's physical pages counted once, and the first frame on the screen.

  TILLORA_BUILD=build/test python3 -m unittest bench/startup/test_measures.py

Needs root (the frame numbers in pagemap), Xvfb and xsetroot."""

import mmap
import os
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import Display, stop, tree_pages_mib  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(os.environ.get("TILLORA_BUILD", os.path.join(ROOT, "build", "test")))
MIB = 2**20

# A process that maps the file named, touches every page of it and of 48 MiB
# of its own, forks a child that shares both copy-on-write, and waits.
TREE = textwrap.dedent("""
    import mmap, os, sys, time
    with open(sys.argv[1], "r+b") as f:
        shared = mmap.mmap(f.fileno(), 0)
    for i in range(0, len(shared), 4096):
        shared[i] = 1
    own = bytearray(48 << 20)
    for i in range(0, len(own), 4096):
        own[i] = 1
    if os.fork() == 0:
        time.sleep(600)
    print("ready", flush=True)
    time.sleep(600)
""")


def start(script, *args):
    process = subprocess.Popen([sys.executable, "-c", script, *args], stdout=subprocess.PIPE, text=True)
    assert process.stdout.readline().strip() == "ready"
    return process


def end(process):
    stop(process)
    process.stdout.close()


@unittest.skipUnless(os.geteuid() == 0, "pagemap gives frame numbers to root only")
class TreePages(unittest.TestCase):
    def setUp(self):
        self.file = tempfile.NamedTemporaryFile(dir="/dev/shm")
        self.file.truncate(32 * MIB)
        self.tree = start(TREE, self.file.name)
        self.addCleanup(end, self.tree)
        self.addCleanup(self.file.close)

    def test_a_page_the_tree_maps_twice_counts_once(self):
        # Parent and child both map the 48 MiB and the file's 32 MiB: summed
        # per process that would be 160 MiB and more.
        unique, own = tree_pages_mib(self.tree.pid)
        self.assertGreater(unique, 80)
        self.assertLess(unique, 80 + 40)
        self.assertLessEqual(own, unique)

    def test_a_page_mapped_outside_the_tree_is_not_its_own(self):
        alone = tree_pages_mib(self.tree.pid)
        outside = start("import mmap, sys, time\n"
                        "f = open(sys.argv[1], 'r+b'); m = mmap.mmap(f.fileno(), 0)\n"
                        "s = sum(m[i] for i in range(0, len(m), 4096))\n"
                        "print('ready', flush=True); time.sleep(600)", self.file.name)
        try:
            shared = tree_pages_mib(self.tree.pid)
        finally:
            end(outside)
        # The file's 32 MiB leave the tree's own pages and stay in its unique ones.
        self.assertAlmostEqual(alone[1] - shared[1], 32, delta=2)
        self.assertAlmostEqual(alone[0], shared[0], delta=2)


class FirstFrame(unittest.TestCase):
    MARKER = "11cc77"

    @classmethod
    def setUpClass(cls):
        cls.watcher = os.path.join(BUILD, "bench", "startup", "frame_watch")
        if not os.access(cls.watcher, os.X_OK):
            raise unittest.SkipTest(f"no frame watcher at {cls.watcher}")
        cls.workdir = tempfile.mkdtemp(prefix="frame-watch-test-", dir="/var/tmp")
        cls.display = Display(cls.workdir)
        cls.env = dict(os.environ, **cls.display.env())

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def paint_root(self, colour):
        subprocess.run(["xsetroot", "-solid", "#" + colour], env=self.env, check=True)

    def watch(self, timeout):
        process = subprocess.Popen([self.watcher, self.MARKER, str(timeout)], env=self.env, stdout=subprocess.PIPE,
                                   text=True)
        self.assertEqual(process.stdout.readline().strip(), "ready")
        return process

    def test_the_marker_is_seen_when_it_is_drawn_and_no_sooner(self):
        self.paint_root("000000")
        watch = self.watch(60)
        # Near the marker but not it, as an anti-aliased edge might be.
        self.paint_root("11cc78")
        self.paint_root("12cc77")
        time.sleep(0.5)
        self.assertIsNone(watch.poll(), "the watcher took a colour near the marker for it")
        drawn = time.monotonic()
        self.paint_root(self.MARKER)
        out, _ = watch.communicate(timeout=60)
        self.assertEqual(watch.returncode, 0)
        seen = dict(line.split() for line in out.splitlines())
        self.assertGreaterEqual(float(seen["marker"]), drawn)
        self.assertLessEqual(float(seen["drawn"]), float(seen["marker"]))

    def test_what_was_on_the_screen_before_it_watched_is_no_frame(self):
        self.paint_root(self.MARKER)
        watch = self.watch(1)
        out, _ = watch.communicate(timeout=30)
        self.assertEqual(watch.returncode, 1, out)
        self.assertEqual(out, "")


if __name__ == "__main__":
    unittest.main()

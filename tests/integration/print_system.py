"""A private print daemon for the integration tests, and readings of the PDFs
its queues write."""

import os
import re
import shutil
import subprocess
import tempfile

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
CUPSD = os.path.join(HERE, "cups", "cupsd-private")


class PrintSystem:
    """One private print daemon; its queues write their jobs to out/<queue>.pdf."""

    def __init__(self):
        # Outside /tmp, which the shell sees a private copy of; the daemon's
        # filters run as lp and must reach out/.
        self.dir = tempfile.mkdtemp(prefix="tillora-print-", dir="/var/tmp")
        os.chmod(self.dir, 0o755)
        self.socket = os.path.join(self.dir, "cups.sock")
        self._run("start")

    def _run(self, *args):
        subprocess.run([CUPSD, args[0], self.dir, *args[1:]], check=True, capture_output=True, timeout=30)

    def add_queue(self, name, info=None):
        self._run("add-queue", name, *([info] if info is not None else []))

    def add_device_queue(self, name, behaviour, ppd=None):
        """A queue on a fake device (tests/integration/cups/tillora-fake) that
        keeps what each job's attempts sent in out/<queue>-<job>.bin."""
        self._run("add-device-queue", name, behaviour, *([ppd] if ppd else []))

    def set_error_policy(self, name, policy):
        self._run("set-error-policy", name, policy)

    def device_output(self, queue, job):
        return os.path.join(self.dir, "out", f"{queue}-{job}.bin")

    def device_attempts(self, queue, job):
        try:
            with open(os.path.join(self.dir, "out", f"{queue}-{job}.attempts")) as f:
                return len(f.read().split())
        except OSError:
            return 0

    def set_default(self, name):
        self._run("set-default", name)

    def reject(self, name):
        self._run("reject", name)

    def disable(self, name):
        self._run("disable", name)

    def enable(self, name):
        self._run("enable", name)

    def stop(self):
        self._run("stop")

    def pid(self):
        with open(os.path.join(self.dir, "cupsd.pid")) as f:
            return int(f.read())

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def output(self, queue):
        return os.path.join(self.dir, "out", queue + ".pdf")

    def outputs(self):
        return sorted(os.listdir(os.path.join(self.dir, "out")))

    def jobs(self, which="all"):
        """Job ids the daemon knows of, finished or not."""
        result = subprocess.run(["lpstat", "-W", which, "-o"], env=dict(os.environ, CUPS_SERVER=self.socket),
                                capture_output=True, text=True, timeout=20)
        return [line.split()[0] for line in result.stdout.splitlines() if line.strip()]

    def wait_output(self, queue, jobs=1, timeout=30):
        """Waits until `jobs` jobs have completed and the queue's file is a whole PDF."""
        path = self.output(queue)

        def written():
            if len(self.jobs("completed")) < jobs or not os.path.exists(path):
                return False
            with open(path, "rb") as f:
                f.seek(max(0, os.path.getsize(path) - 64))
                return b"%%EOF" in f.read()
        try:
            harness.wait_until(written, timeout, interval=0.1, what=f"{jobs} job(s) written to {path}")
        except TimeoutError as e:
            raise AssertionError(f"{e}; jobs: {self.jobs()}, completed: {self.jobs('completed')}, "
                                 f"files: {self.outputs()}, daemon log: {self.log()}") from None
        return path

    def log(self):
        try:
            with open(os.path.join(self.dir, "log", "error_log")) as f:
                return f.read()[-2000:]
        except OSError:
            return ""


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    width, height = (float(v) for v in re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M).groups())
    return pages, width, height


def pdf_words(path):
    """(word, xMin) of every word on the first page, in reading order."""
    bbox = subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-bbox", path, "-"],
                          capture_output=True, text=True, check=True).stdout
    return [(m.group(2), float(m.group(1))) for m in re.finditer(r'<word xMin="([-\d.]+)"[^>]*>([^<]*)</word>', bbox)]


class PrintSystemTestCase(harness.SessionTestCase):
    """Tests of the real shell with a private print daemon of their own,
    `self.cups`, which a test may replace with a new one."""

    def setUp(self):
        super().setUp()
        self.cups = PrintSystem()
        # The one in use when the test ends.
        self.addCleanup(lambda: self.cups.close())


class ReceiptQueueTestCase(PrintSystemTestCase):
    """The same, with an 80 mm receipt printer, "receipt", as the default queue."""

    def setUp(self):
        super().setUp()
        self.cups.add_queue("receipt", "Front Till Receipt")
        self.cups.set_default("receipt")

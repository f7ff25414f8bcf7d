"""What the benchmarks share: the build's hosted origin, a private virtual
display with a window manager (or a headless Wayland compositor), ending a
program with everything it started, its tree's memory (PSS, private, and its
physical pages counted once), and the two cores a run keeps to with the
machine's load on them."""

import ctypes
import os
import re
import signal
import subprocess
import tempfile
import time
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "support"))
from processes import end_processes, process_stats  # noqa: E402


class Fatal(Exception):
    pass


def hosted_origin(build):
    cache = os.path.join(build, "CMakeCache.txt")
    try:
        with open(cache) as f:
            for line in f:
                if line.startswith("TILLORA_FRONTEND_URL:"):
                    return line.split("=", 1)[1].strip().rstrip("/")
    except OSError as e:
        raise Fatal(f"cannot read {cache}: {e.strerror}") from None
    raise Fatal(f"{cache} has no TILLORA_FRONTEND_URL")


def loopback_port(origin):
    parts = urllib.parse.urlsplit(origin)
    if parts.scheme != "http" or parts.hostname not in ("127.0.0.1", "localhost"):
        raise Fatal(f"the build's origin {origin} is not plain http on 127.0.0.1 or localhost")
    return parts.port or 80


class Display:
    """A private virtual X server with a window manager on it."""

    def __init__(self, workdir):
        self.processes = []
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(workdir, "xvfb.log"), "wb")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        os.close(write_fd)
        self.processes.append(xvfb)
        with os.fdopen(read_fd, "rb") as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise Fatal("Xvfb did not start (see xvfb.log in the work directory)")
        self.name = ":" + number.decode()
        env = dict(os.environ, DISPLAY=self.name)
        wm_log = open(os.path.join(workdir, "openbox.log"), "wb")
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                               stdout=wm_log, stderr=wm_log, start_new_session=True))
        deadline = time.monotonic() + 10
        while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                                capture_output=True, text=True).stdout:
            if time.monotonic() > deadline:
                self.close()
                raise Fatal("openbox did not come up")
            time.sleep(0.05)

    def env(self):
        return {"DISPLAY": self.name, "GDK_BACKEND": "x11"}

    def close(self):
        end_processes(self.processes)


class WaylandDisplay(Display):
    """A private headless weston, its runtime directory kept in the work
    directory; clients reach it by the socket's absolute path."""

    def __init__(self, workdir):
        self.processes = []
        self.runtime = tempfile.mkdtemp(prefix="wayland-", dir=workdir)
        os.chmod(self.runtime, 0o700)
        self.name = os.path.join(self.runtime, "wayland-bench")
        log = open(os.path.join(workdir, "weston.log"), "wb")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.processes.append(subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--idle-time=0", "--no-config",
             "--width=1920", "--height=1080", "--socket=wayland-bench"],
            env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True))
        deadline = time.monotonic() + 10
        while not os.path.exists(self.name):
            if self.processes[0].poll() is not None or time.monotonic() > deadline:
                self.close()
                raise Fatal("weston did not start (see weston.log in the work directory)")
            time.sleep(0.02)

    def env(self):
        return {"WAYLAND_DISPLAY": self.name, "XDG_RUNTIME_DIR": self.runtime, "GDK_BACKEND": "wayland"}


def children_by_parent():
    tree = {}
    for pid, _, ppid in process_stats():
        tree.setdefault(ppid, []).append(pid)
    return tree


def process_tree(root):
    tree = children_by_parent()
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(tree.get(pid, []))
    return found


PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Children the programs leave behind are re-parented to this process,
    which ends and reaps them."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def reap_orphans():
    """Children of the programs are re-parented to this process when their parent
    ends first (it is a child subreaper); collect their exit statuses."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def stop(process, tree=None):
    """SIGTERM the program, then end whatever of its tree is left (by default
    the tree it has when this is called)."""
    if tree is None:
        tree = process_tree(process.pid)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    deadline = time.monotonic() + 5
    while any(alive(p) for p in tree) and time.monotonic() < deadline:
        reap_orphans()
        time.sleep(0.05)
    for pid in tree:
        if alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    time.sleep(0.05)
    reap_orphans()


def rollup_kib(pid):
    """Proportional and private memory of one process, or None once it is gone."""
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                name, _, rest = line.partition(":")
                if name in ("Pss", "Private_Clean", "Private_Dirty"):
                    fields[name] = int(rest.split()[0])
    except OSError:
        return None
    if "Pss" not in fields:
        return None
    return fields["Pss"], fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)


def tree_memory_mib(root):
    """Summed PSS and summed private memory of a process and its descendants, in MiB."""
    pss = private = 0
    for pid in process_tree(root):
        kib = rollup_kib(pid)
        if kib is not None:
            pss += kib[0]
            private += kib[1]
    return pss / 1024, private / 1024


def process_role(pid, root, root_role="ui"):
    """What part a process plays: root_role for the program's own process, "web"
    or "network" for WebKit's helpers, the --type of a Chromium child, else the
    name of whatever else it started."""
    if pid == root:
        return root_role
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return "other"
    name = os.path.basename(argv[0].decode(errors="replace")) if argv and argv[0] else "other"
    if name.startswith("WebKitWebProcess"):
        return "web"
    if name.startswith("WebKitNetworkProcess"):
        return "network"
    # Chromium rewrites its command line into one space-separated string.
    match = re.search(rb"--type=([a-z-]+)", b" ".join(argv))
    if match:
        return match.group(1).decode()
    return name.split()[0] if name else "other"


def tree_memory_by_role(root, root_role="ui"):
    """PSS and private memory of a process and its descendants, in MiB, summed by
    the part each process plays: {role: {"pss_mib", "private_mib", "processes"}}.
    PSS splits shared pages among every process on the machine that maps them, so
    it drops while other programs use the same libraries; private memory does not."""
    roles = {}
    for pid in process_tree(root):
        kib = rollup_kib(pid)
        if kib is None:
            continue
        entry = roles.setdefault(process_role(pid, root, root_role),
                                 {"pss_mib": 0.0, "private_mib": 0.0, "processes": 0})
        entry["pss_mib"] += kib[0] / 1024
        entry["private_mib"] += kib[1] / 1024
        entry["processes"] += 1
    return roles


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PAGE_FRAME = (1 << 55) - 1
PRESENT_BYTE = re.compile(rb"[\x80-\xff]")


def resident_mappings(pid):
    """(start, end) of every mapping of a process with resident pages."""
    found = []
    start = end = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                start, end = (int(a, 16) for a in line.split(" ", 1)[0].split("-"))
            elif line.startswith("Rss:") and int(line.split()[1]) > 0:
                found.append((start, end))
    return found


def mapped_frames(pid, counts, chunk_pages=1 << 16):
    """Adds to counts, per physical page frame, how many times the process maps
    it. Needs root: otherwise the kernel hides the frame numbers."""
    with open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for start, end in resident_mappings(pid):
            page = start // PAGE_SIZE
            last = end // PAGE_SIZE
            while page < last:
                n = min(chunk_pages, last - page)
                data = os.pread(pagemap.fileno(), n * 8, page * 8)
                # The present bit is the top bit of each entry's last byte:
                # those bytes are picked out and searched in C, not one entry
                # at a time, since most of a mapping is often not present.
                for match in PRESENT_BYTE.finditer(data[7::8]):
                    at = match.start() * 8
                    frame = int.from_bytes(data[at:at + 8], "little") & PAGE_FRAME
                    counts[frame] = counts.get(frame, 0) + 1
                page += n


def tree_pages_mib(root):
    """Physical memory of a process tree counted page by page, each page once:
    (unique, own). Unique is every physical page any process of the tree maps;
    own is those no process outside the tree maps (the kernel's map count of
    the page is no more than the tree's own). Unlike PSS and private memory,
    neither moves with what other programs on the machine map."""
    counts = {}
    for pid in process_tree(root):
        try:
            mapped_frames(pid, counts)
        except (FileNotFoundError, ProcessLookupError):
            continue
    own = 0
    with open("/proc/kpagecount", "rb", buffering=0) as kpagecount:
        for frame, times in counts.items():
            data = os.pread(kpagecount.fileno(), 8, frame * 8)
            if len(data) == 8 and int.from_bytes(data, "little") <= times:
                own += 1
    return len(counts) * PAGE_SIZE / 2**20, own * PAGE_SIZE / 2**20


# As the kernel keeps them: command names cut to 15 bytes.
WEBKIT_HELPERS = ("WebKitWebProces", "WebKitNetworkPr")


def other_webkit_processes(trees):
    """How many WebKit helper processes run on the machine outside the trees."""
    mine = {pid for root in trees for pid in process_tree(root)}
    return sum(1 for pid, name, _ in process_stats() if pid not in mine and name.startswith(WEBKIT_HELPERS))


def cpu_lines():
    """{cpu number or "all": (busy, steal, total) jiffies} from /proc/stat."""
    out = {}
    with open("/proc/stat") as f:
        for line in f:
            if not line.startswith("cpu"):
                break
            name, *fields = line.split()
            user, nice, system, idle, iowait, irq, softirq, steal = (int(v) for v in fields[:8])
            total = user + nice + system + idle + iowait + irq + softirq + steal
            out["all" if name == "cpu" else int(name[3:])] = (total - idle - iowait, steal, total)
    return out


def pin_to_cpus(choice):
    """Puts this process, and so everything it starts, on two cores: those
    named ("6,7"), or for "auto" the two that were idlest over one second."""
    allowed = os.sched_getaffinity(0)
    if choice == "auto":
        before = cpu_lines()
        time.sleep(1)
        after = cpu_lines()
        busy = {cpu: after[cpu][0] - before[cpu][0] for cpu in allowed if cpu in after and cpu in before}
        cpus = set(sorted(busy, key=busy.get)[:2])
    else:
        try:
            cpus = {int(c) for c in choice.split(",")}
        except ValueError:
            raise Fatal(f"--cpus takes auto or core numbers such as 6,7, not {choice}") from None
        if not cpus <= allowed:
            raise Fatal(f"cores {sorted(cpus - allowed)} are not this process's to use")
    os.sched_setaffinity(0, cpus)
    return cpus


class CpuTimes:
    """Stolen and busy time of the machine and of the given cores since made,
    in per cent of their time."""

    def __init__(self, cpus):
        self.cpus = cpus
        self.start = cpu_lines()

    def since(self):
        now = cpu_lines()
        delta = {cpu: [b - a for a, b in zip(self.start[cpu], now[cpu])] for cpu in now if cpu in self.start}
        share = lambda keys, field: 100 * sum(delta[k][field] for k in keys) / max(1, sum(delta[k][2] for k in keys))
        return {"steal_percent_all": share(["all"], 1), "steal_percent_pinned": share(self.cpus, 1),
                "busy_percent_pinned": share(self.cpus, 0)}

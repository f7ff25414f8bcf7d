"""Process helpers shared by the integration tests and the benchmarks."""

import os
import subprocess


def process_stats():
    """(pid, command name, parent pid) of every process there is now."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields after it do not.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        yield int(entry), comm, ppid


def end_processes(processes):
    """Ends helper processes, newest first: politely, then by force."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)
    processes.clear()

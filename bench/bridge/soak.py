"""The bridge bench's soak: the shell and the bare reference side by side on
the bench page, each making steady bridge calls for a number of minutes in
phases that alternate between the ipc scheme (the page at /) and posted
messages (/posted), and the memory of each program's process tree read after
load, every few minutes and at the end.

Every sample is taken in the same state: on a fresh load of the scheme page,
a few seconds after it loaded, before its phase starts, with no call in
flight. Side by side, both programs meet the same machine at the same time;
PSS splits the pages they share (the engine's libraries) between them, so the
figures to compare with other runs are the private ones, and PSS only with the
reference of the same run."""

import datetime
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from benchlib import Display, Fatal, become_subreaper, loopback_port, reap_orphans, stop, tree_memory_by_role
from page_server import serve_page

PROGRAMS = ("shell", "reference")
PATHS = ("scheme", "posted")
# Both programs refuse the bench's command with this text.
EXPECTED_ANSWER = {"ok": False, "value": "Command smoke_done not found"}
SETTLE_S = 3
# How long the page waits, after a phase's time is up, for the calls still out.
GRACE_S = 30
# Start-up, a navigation and a sample, on a busy machine.
QUIET_LIMIT_S = 60
# The reference notes the arrival time of every posted message, a gint64 kept
# until it exits; that much of its memory is the bench's, not the engine's.
REFERENCE_LOG_BYTES_PER_POSTED_CALL = 8
MIB = 1024 * 1024
ROLES = ("ui", "web", "network")


class SoakedProgram:
    """One program under the soak: the plan its page gets at each load, what
    the page reports, and the memory samples. plan() and add() run on the page
    server's threads."""

    def __init__(self, name, settings):
        self.name = name
        self.settings = settings
        self.process = None
        self.log_path = None
        self.started_at = None
        self._lock = threading.Lock()
        self.phases = []
        self.samples = []
        self._handed = 0
        self._planned_ms = 0
        self._next_sample_ms = 0
        self.done = False
        self.failure = None
        self.active_at = time.monotonic()

    def state(self):
        with self._lock:
            return self.failure, self.done, self.active_at

    def _fail(self, why):
        with self._lock:
            if self.failure is None:
                self.failure = why
            self.active_at = time.monotonic()

    def plan(self, page):
        total_ms = self.settings["minutes"] * 60_000
        with self._lock:
            self.active_at = time.monotonic()
            if self._handed > len(self.phases):
                self.failure = self.failure or f"phase {self._handed} was never reported: the page loaded {page} again"
            remaining = total_ms - self._planned_ms
            sample = page == "/" and (remaining <= 0 or self._planned_ms >= self._next_sample_ms)
        if sample:
            self._sample("end" if remaining <= 0 else "after load" if not self.samples else
                         f"{self._planned_ms / 60_000:.1f} min")
        if remaining <= 0:
            return {"program": self.name, "soak": {"path": None, "next": "/" if page != "/" else None}}
        path = "scheme" if page == "/" else "posted"
        seconds_ms = min(self.settings["phase_s"] * 1000, remaining)
        with self._lock:
            self._handed += 1
            self._planned_ms += seconds_ms
            number = self._handed
        return {"program": self.name,
                "soak": {"number": number, "path": path, "seconds": seconds_ms / 1000,
                         "width": self.settings["in_flight"], "grace_s": GRACE_S, "expect": EXPECTED_ANSWER,
                         "next": "/posted" if path == "scheme" else "/"}}

    def _sample(self, label):
        time.sleep(SETTLE_S)
        roles = tree_memory_by_role(self.process.pid) if self.process.poll() is None else {}
        if "ui" not in roles:
            self._fail(f"no memory figures at the sample \"{label}\": the program has gone")
            return
        with self._lock:
            answered = {path: sum(p["answered"] for p in self.phases if p["path"] == path) for path in PATHS}
            entry = {"label": label, "calls_s": self._planned_ms / 1000,
                     "wall_s": time.monotonic() - self.started_at, "answered": answered,
                     "roles": roles, "pss_mib": sum(r["pss_mib"] for r in roles.values()),
                     "private_mib": sum(r["private_mib"] for r in roles.values())}
            if self.name == "reference":
                entry["arrival_log_mib"] = answered["posted"] * REFERENCE_LOG_BYTES_PER_POSTED_CALL / MIB
            self.samples.append(entry)
            # Said as it is taken, so that a long soak that fails later still
            # shows the memory it saw.
            parts = ", ".join(f"{role} {r['pss_mib']:.1f}/{r['private_mib']:.1f}" for role, r in sorted(roles.items()))
            print(f"soak: {self.name} at {label}: PSS {entry['pss_mib']:.1f} MiB, private {entry['private_mib']:.1f} MiB "
                  f"({parts}); {sum(answered.values())} calls answered", file=sys.stderr, flush=True)
            every_ms = self.settings["every_min"] * 60_000
            self._next_sample_ms = (self._planned_ms // every_ms + 1) * every_ms
            self.active_at = time.monotonic()

    def add(self, item):
        problems = []
        with self._lock:
            self.active_at = time.monotonic()
            if "error" in item:
                problems.append(f"the page failed: {item['error']}")
            elif item.get("done"):
                self.done = True
            elif "phase" in item:
                self.phases.append(item)
                if item["phase"] != len(self.phases):
                    problems.append(f"phase {item['phase']} reported as the {len(self.phases)}th")
                problems += phase_problems(self.name, item)
            else:
                problems.append(f"unexpected report {item}")
            if problems and self.failure is None:
                self.failure = "; ".join(problems)


def phase_problems(program, phase):
    """What makes a phase's report a failed soak: a call lost, an answer wrong,
    doubled or astray, or calls that did not take the phase's transport."""
    where = f"phase {phase['phase']} ({phase['path']})"
    problems = []
    if phase["answered"] == 0:
        problems.append(f"{where}: no call answered")
    if phase["lost"]:
        problems.append(f"{where}: {phase['lost']} of {phase['started']} calls not answered within {GRACE_S} s")
    if phase["wrong"]:
        problems.append(f"{where}: {phase['wrong']} answers other than {EXPECTED_ANSWER}, first {phase['first_wrong']}")
    if phase["unknown_callbacks"]:
        problems.append(f"{where}: {phase['unknown_callbacks']} answers for calls the bridge no longer knew (doubled)")
    if phase["strays"]:
        problems.append(f"{where}: {phase['strays']} answers with no call waiting (doubled)")
    # The posted page's policy refuses the shell's first fetch, and the bridge
    # falls back once; on the scheme page it must never fall back.
    fallbacks_expected = 1 if (program, phase["path"]) == ("shell", "posted") else 0
    if phase["fallbacks"] != fallbacks_expected:
        problems.append(f"{where}: the bridge fell back from the ipc scheme {phase['fallbacks']} times, "
                        f"not {fallbacks_expected}")
    return problems


class Soak:
    def __init__(self, bench, args):
        self.bench = bench
        self.args = args
        self.settings = {"minutes": args.soak, "phase_s": args.phase, "every_min": args.every,
                         "in_flight": args.in_flight, "settle_s": SETTLE_S, "grace_s": GRACE_S}
        self.programs = {name: SoakedProgram(name, self.settings) for name in PROGRAMS}

    def start(self, program, url):
        bench = self.bench
        run_dir = os.path.join(bench.workdir, program.name)
        home = os.path.join(run_dir, "home")
        os.makedirs(home)
        # The reference writes every posted message's arrival time at exit; the
        # soak has no use for them, and an hour's worth is hundreds of MiB.
        os.symlink(os.devnull, os.path.join(run_dir, "arrivals.txt"))
        program.log_path = os.path.join(run_dir, "log.txt")
        program.started_at = time.monotonic()
        with open(program.log_path, "wb") as log:
            program.process = subprocess.Popen(
                bench.command(program.name, run_dir, url=url, probe=False), env=bench.environment(home), cwd=home,
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)

    def watch(self):
        quiet_limit = self.args.phase + GRACE_S + QUIET_LIMIT_S
        next_line = time.monotonic() + 60
        while True:
            now = time.monotonic()
            done = 0
            for program in self.programs.values():
                failure, finished, active_at = program.state()
                where = f"(log: {program.log_path})"
                if failure:
                    raise Fatal(f"{program.name}: {failure} {where}")
                status = program.process.poll()
                if status is not None:
                    how = f"by {signal.Signals(-status).name}" if status < 0 else f"with status {status}"
                    raise Fatal(f"{program.name} ended {how} before its soak was over {where}")
                if now - active_at > quiet_limit:
                    raise Fatal(f"{program.name}: nothing from its page for {quiet_limit:.0f} s {where}")
                done += finished
            if done == len(self.programs):
                return
            if now >= next_line:
                next_line = now + 60
                print("soak: " + "; ".join(f"{p.name} {len(p.phases)} phases, "
                                           f"{sum(x['answered'] for x in p.phases)} calls answered"
                                           for p in self.programs.values()), file=sys.stderr, flush=True)
            time.sleep(0.5)

    def run(self):
        become_subreaper()
        shell, reference = self.programs["shell"], self.programs["reference"]
        servers = [serve_page(loopback_port(self.bench.origin), shell, shell.plan), serve_page(0, reference, reference.plan)]
        self.bench.display = Display(self.bench.workdir)
        self.load_before = os.getloadavg()
        try:
            self.start(shell, None)
            self.start(reference, f"http://127.0.0.1:{servers[1].server_address[1]}/")
            self.watch()
        finally:
            for program in self.programs.values():
                if program.process:
                    stop(program.process)
            self.bench.display.close()
            for server in servers:
                server.shutdown()
            reap_orphans()
        self.load_after = os.getloadavg()
        for program in self.programs.values():
            if len(program.samples) < 2:
                raise Fatal(f"{program.name}: {len(program.samples)} memory samples, fewer than after load and at the end")
        shutil.rmtree(self.bench.workdir, ignore_errors=True)

    def report(self):
        results = {name: summarise(program) for name, program in self.programs.items()}
        return {
            "benchmark": "bridge-soak",
            "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
            "web_engine": subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                                         text=True).stdout.strip(),
            "settings": dict(self.settings, side_by_side=True, build=self.bench.build),
            "load_average": {"before": self.load_before, "after": self.load_after},
            "method": "the shell and the reference side by side on one display, each on the bench page; phases "
                      "alternate between the ipc scheme (/) and posted messages (/posted); memory is the summed "
                      "PSS and private memory of each program's process tree (/proc/PID/smaps_rollup), sampled on "
                      "a fresh load of / after SETTLE_S seconds with no call in flight",
            "results": results,
            "ratios": ratios(results),
            "phases": {name: program.phases for name, program in self.programs.items()},
        }


def summarise(program):
    samples = program.samples
    first, last = samples[0], samples[-1]
    calls = {}
    for path in PATHS:
        phases = [p for p in program.phases if p["path"] == path]
        answered = sum(p["answered"] for p in phases)
        seconds = sum(p["elapsed_ms"] for p in phases) / 1000
        calls[path] = {"answered": answered, "phases": len(phases), "seconds": seconds,
                       "calls_per_s": answered / seconds if seconds else None}
    out = {"samples": samples, "calls": calls,
           "growth_mib": {"pss": last["pss_mib"] - first["pss_mib"],
                          "private": last["private_mib"] - first["private_mib"]}}
    if "arrival_log_mib" in last:
        # Its own bookkeeping left out, so that what remains is the engine's and the handler's.
        log = last["arrival_log_mib"] - first["arrival_log_mib"]
        out["less_arrival_log"] = {"pss_mib": last["pss_mib"] - last["arrival_log_mib"],
                                   "private_mib": last["private_mib"] - last["arrival_log_mib"],
                                   "growth_mib": {"pss": out["growth_mib"]["pss"] - log,
                                                  "private": out["growth_mib"]["private"] - log}}
    return out


def ratios(results):
    shell, ref = results["shell"], results["reference"]
    ref_end = ref.get("less_arrival_log") or {"pss_mib": ref["samples"][-1]["pss_mib"],
                                              "private_mib": ref["samples"][-1]["private_mib"]}
    out = {"pss_after_load": shell["samples"][0]["pss_mib"] / ref["samples"][0]["pss_mib"],
           "private_after_load": shell["samples"][0]["private_mib"] / ref["samples"][0]["private_mib"],
           "pss_end": shell["samples"][-1]["pss_mib"] / ref_end["pss_mib"],
           "private_end": shell["samples"][-1]["private_mib"] / ref_end["private_mib"]}
    for path in PATHS:
        s, r = shell["calls"][path]["calls_per_s"], ref["calls"][path]["calls_per_s"]
        out[f"{path}_calls_per_s"] = s / r if s and r else None
    return out


def memory_columns(roles, key, other):
    """The roles' figures, then (when other) that of any other child, then the sum."""
    values = [roles.get(role, {}).get(key, 0.0) for role in ROLES]
    rest = sum(v[key] for role, v in roles.items() if role not in ROLES)
    return values + ([rest] if other else []) + [sum(values) + rest]


def table(report):
    settings, results = report["settings"], report["results"]
    load = report["load_average"]
    lines = [f"Bridge memory soak: {settings['minutes']:g} min of steady calls per program, shell and reference "
             f"side by side; phases of {settings['phase_s']:g} s",
             f"alternating ipc scheme / posted message, {settings['in_flight']} calls in flight. Each sample on a "
             f"fresh load of the scheme page, {settings['settle_s']} s after it, no call in flight.",
             f"Load average (1, 5, 15 min) before {', '.join(f'{v:.2f}' for v in load['before'])}; "
             f"after {', '.join(f'{v:.2f}' for v in load['after'])}",
             ""]
    other = any(role not in ROLES for name in PROGRAMS for s in results[name]["samples"] for role in s["roles"])
    names = [*ROLES, *(["other"] if other else []), "total"]
    width = 7 * len(names) - 1
    lines += [f"{'':<22}{'calls':>10}  {'PSS MiB':<{width}}  private MiB",
              f"{'program   at':<22}{'answered':>10}  " + "  ".join(" ".join(f"{n:>6}" for n in names) for _ in "ab")]
    for name in PROGRAMS:
        for s in results[name]["samples"]:
            answered = sum(s["answered"].values())
            cells = ["  ".join(" ".join(f"{v:>6.1f}" for v in memory_columns(s["roles"], key, other))
                               for key in ("pss_mib", "private_mib"))]
            lines.append(f"{name:<10}{s['label']:<12}{answered:>10}  {cells[0]}")
        lines.append("")
    ref = results["reference"]
    if "less_arrival_log" in ref:
        less = ref["less_arrival_log"]
        lines.append(f"reference at the end less its own log of posted arrivals "
                     f"({REFERENCE_LOG_BYTES_PER_POSTED_CALL} B a call, "
                     f"{ref['samples'][-1]['arrival_log_mib']:.1f} MiB): "
                     f"PSS {less['pss_mib']:.1f}, private {less['private_mib']:.1f}")
    lines += ["", f"{'growth, end - after load (MiB)':<36}{'PSS':>8}{'private':>9}"]
    for label, growth in (("shell", results["shell"]["growth_mib"]), ("reference", ref["growth_mib"]),
                          ("reference less its log", ref.get("less_arrival_log", {}).get("growth_mib"))):
        if growth:
            lines.append(f"{label:<36}{growth['pss']:>+8.1f}{growth['private']:>+9.1f}")
    ratio = report["ratios"]
    lines += ["", f"{'':<16}{'shell':>20}{'reference':>20}{'calls/s':>9}",
              f"{'':<16}" + f"{'answered':>11}{'calls/s':>9}" * 2 + f"{'ratio':>9}"]
    for path, label in (("scheme", "ipc scheme"), ("posted", "posted message")):
        cells = "".join(f"{results[name]['calls'][path]['answered']:>11}"
                        f"{results[name]['calls'][path]['calls_per_s'] or 0:>9.0f}" for name in PROGRAMS)
        value = ratio[f"{path}_calls_per_s"]
        lines.append(f"{label:<16}{cells}" + (f"{value:>9.3f}" if value else ""))
    lines += ["every call answered once, with the expected answer; none lost",
              "",
              "ratio shell / reference (reference less its log at the end): "
              f"after load PSS {ratio['pss_after_load']:.3f}, private {ratio['private_after_load']:.3f}; "
              f"end PSS {ratio['pss_end']:.3f}, private {ratio['private_end']:.3f}"]
    return "\n".join(lines)

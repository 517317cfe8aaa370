#!/usr/bin/python3
"""One minute of use of the tools application, for bench/tools_app_bench.sh.

  tools_app_use.py SECONDS -- PROGRAM ARGS...

Starts the program, waits for a window that shows the header's colour
#1f4e79 (the form's top left is where that colour starts, so the same
client points work in a browser's app window), then for SECONDS plays
the same use on either side: "Run report" every five seconds, one slide to
the second page and back, one "Save as image" and one "Export to PDF".
A question the program asks meanwhile (the runtime asks before its web view
opens a local page) is answered with its default button, Yes, as a user
answers it. At the end it prints the memory of the program's processes and
the CPU time they used (user + system, children that ended included): since
they started, and in the minute of use alone, in all and by process name
(see MinuteCpu for how processes that start or end meanwhile count), then
closes the window and ends what is left. The memory is counted twice: the
proportional set size summed over the processes (a page shared by several
of them counts once in all, split between them), and the resident set
summed over them (a shared page counts in each).

Prints: "pss_kb=<sum of Pss> rss_kb=<sum of VmRSS> cpu_ms=<user+system> procs=<count>
parts=<name>:<Pss>,... minute_cpu_ms=<user+system in the use> cpu_parts=<name>:<ms>,..."
(on one line; parts sums the Pss by process name, cpu_parts the CPU time of
the use).
"""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import xwindow  # noqa: E402
from side_process import close_and_reap, form_window, tree  # noqa: E402

HEADER = bytes.fromhex("1f4e79")
RUN, PAGE, SAVE, PDF = (398, 81), (706, 81), (94, 81), (246, 81)


def process_name(pid):
    """The name a process is counted under: its command name, with a
    browser's process kind (its processes share one name and differ by
    --type; some rewrite their command line as one text)."""
    with open("/proc/%d/comm" % pid) as f:
        name = f.read().strip()
    with open("/proc/%d/cmdline" % pid) as f:
        kind = re.search(r"(?:^|\s)--type=(\S+)", f.read().replace("\0", " "))
    if kind:
        name += "-" + kind.group(1)
    return name.replace(" ", "_").replace(",", "_").replace(":", "_")


def cpu_ticks(root):
    """{pid: (name, own, reaped)} over the process tree: own is the process's
    user + system ticks, reaped those of its children that ended and were
    waited for (cutime + cstime, their own reaped children included)."""
    out = {}
    for pid in tree(root):
        try:
            name = process_name(pid)
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[pid] = (name, int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14]))
        except (OSError, IndexError, ValueError):
            pass
    return out


class MinuteCpu:
    """The CPU time the tree uses between start() and end(), in total and by
    process name. The total is exact for a tree whose processes are waited
    for inside it: the sum of own + reaped ticks over the live tree at the
    end, less the same sum at the start (a process that ends in between has
    its whole time in its parent's reaped ticks). By name, each process
    counts the growth of its own ticks from the start (or from nothing, if
    it started later) to the last poll that saw it; what the polls could
    not see (a process's time between the last poll and its end, and
    processes that started and ended between two polls) is the rest of the
    total, shown under the name "ended"."""

    def __init__(self, root):
        self.root = root
        self.first = cpu_ticks(root)
        self.seen = dict(self.first)

    def poll(self):
        self.seen.update(cpu_ticks(self.root))

    def end(self):
        last = cpu_ticks(self.root)
        self.seen.update(last)
        total = sum(o + r for _, o, r in last.values()) - sum(o + r for _, o, r in self.first.values())
        parts = {}
        for pid, (name, own, _) in self.seen.items():
            before = self.first.get(pid)
            grown = own - (before[1] if before else 0)
            parts[name] = parts.get(name, 0) + grown
        rest = total - sum(parts.values())
        if rest > 0:
            parts["ended"] = rest
        ms = 1000 / os.sysconf("SC_CLK_TCK")
        return round(total * ms), {n: round(t * ms) for n, t in parts.items() if t}


def usage(pids):
    pss, rss, ticks = 0, 0, 0
    parts = {}  # the proportional set size by process name
    for pid in pids:
        try:
            name = process_name(pid)
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        kb = int(line.split()[1])
                        pss += kb
                        parts[name] = parts.get(name, 0) + kb
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss += int(line.split()[1])
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            # utime, stime, cutime, cstime
            ticks += sum(int(v) for v in fields[11:15])
        except OSError:
            pass
    return pss, rss, ticks * 1000 // os.sysconf("SC_CLK_TCK"), parts


def main(argv):
    seconds = float(argv[1])
    program = argv[3:]
    child = subprocess.Popen(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    found = form_window(HEADER, 120)
    window, origin = found if found else (None, None)
    if not origin:
        os.killpg(child.pid, signal.SIGKILL)
        print("tools_app_use: the form did not show", file=sys.stderr)
        return 2

    def click(point):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(origin[0] + point[0]),
                        str(origin[1] + point[1]), "click", "1"], check=False)

    def answer():
        """Presses Enter in a question's window (its default button), if one shows."""
        for other in xwindow.children(xwindow.x11.XDefaultRootWindow(xwindow.display)):
            a = xwindow.attributes(other)
            if other != window and a and a.map_state == xwindow.IS_VIEWABLE and xwindow.title(other):
                subprocess.run(["xdotool", "windowfocus", str(other), "key", "Return"], check=False)

    plan = {5: [PAGE], 10: [PAGE], 15: [SAVE], 20: [PDF]}
    minute = MinuteCpu(child.pid)
    start = time.monotonic()
    step = 0
    while time.monotonic() - start < seconds:
        for point in plan.get(step, []):
            click(point)
        if step % 5 == 0:
            click(RUN)
        if 5 < step <= 9:
            answer()
        step += 1
        time.sleep(max(0.0, start + step - time.monotonic()))
        minute.poll()
    minute_ms, cpu_parts = minute.end()
    pids = tree(child.pid)
    pss, rss, cpu, parts = usage(pids)
    print("pss_kb=%d rss_kb=%d cpu_ms=%d procs=%d parts=%s minute_cpu_ms=%d cpu_parts=%s" %
          (pss, rss, cpu, len(pids), ",".join("%s:%d" % kv for kv in sorted(parts.items())),
           minute_ms, ",".join("%s:%d" % kv for kv in sorted(cpu_parts.items()))))
    close_and_reap(child, window)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

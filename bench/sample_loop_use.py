#!/usr/bin/python3
"""The sample's loop of use, played for a while, for bench/sample_loop_bench.sh.

  sample_loop_use.py SECONDS WARMUP IDLE BACKUPS -- PROGRAM ARGS...

Starts the program, waits for a window that shows the header's colour
#2457a6 (the first form's top left is where it starts), then for SECONDS
plays the sample's loop through the X server's test extension (xdotool), as
a user would: five presses of "Press me"; "About" and its "OK"; a click
into the name, a typed name, a click into the password, a typed password
and "Sign"; "Back up" and the answer to the question the runtime asks
(BACKUPS: "no" presses Escape, "yes" Return, "both" takes turns); and three
turns of the mouse wheel over the list. Every click, typed word, answer and
wheel turn counts as one action. A step that opens or closes a window waits
for it (at most five seconds), so a slow program plays fewer actions, never
skips one; a side that shows neither window in the first round (the minimal
GTK program) is not waited for again and gets the same input without them.

The memory of the program's processes (the resident sets' sum, the
proportional set sizes' sum and the anonymous memory's sum, the part that
is the processes' own: heaps, stacks, pixel buffers, but neither code nor
mapped files) and their open descriptors are read when
WARMUP seconds have passed and at the end of the loop; then, after IDLE
quiet seconds, once more. The loop also pauses for IDLE seconds after the
warm-up, and the memory is read again at the pause's end.

Prints on one line: "actions=<after the warm-up> rss0_kb=<at the warm-up's
end> rss1_kb=<at the loop's end> pss0_kb=... pss1_kb=... anon0_kb=...
anon1_kb=... anon_quiet0_kb=<after the pause> fds0=... fds1=...
rss_idle_kb=<after the quiet> pss_idle_kb=... anon_idle_kb=...
total_actions=<all>".
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import xwindow  # noqa: E402
from side_process import close_and_reap, form_window, tree  # noqa: E402

HEADER = bytes.fromhex("2457a6")
PRESS, ABOUT, OK = (238, 218), (374, 218), (160, 118)
NAME, SECRET, SIGN, BACKUP, LIST = (294, 403), (294, 445), (529, 404), (529, 446), (296, 574)
ABOUT_TITLE = "About the sample"


def usage(root):
    """(resident sets' sum, proportional set sizes' sum, descriptors, anonymous memory's sum) of the tree."""
    rss = pss = fds = anon = 0
    for pid in tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Anonymous:"):
                        anon += int(line.split()[1])
            with open("/proc/%d/status" % pid) as f:
                rss += sum(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
            fds += len(os.listdir("/proc/%d/fd" % pid))
        except OSError:
            pass
    return rss, pss, fds, anon


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main(argv):
    seconds, warmup, idle = float(argv[1]), float(argv[2]), float(argv[3])
    backups = argv[4]
    program = argv[6:]
    child = subprocess.Popen(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    root = xwindow.x11.XDefaultRootWindow(xwindow.display)

    found = form_window(HEADER, 120)
    if not found:
        os.killpg(child.pid, signal.SIGKILL)
        print("sample_loop_use: the form did not show", file=sys.stderr)
        return 2
    window, origin = found

    def click(point, button=1, on=None):
        at = (origin[0] + point[0], origin[1] + point[1]) if on is None else point
        xdo("mousemove", "--window", on or window, at[0], at[1], "click", button)

    def other_window(title=None):
        for w in xwindow.children(root):
            a = xwindow.attributes(w)
            if w != window and a and a.map_state == xwindow.IS_VIEWABLE and xwindow.title(w) and \
                    (title is None or xwindow.title(w) == title):
                return w
        return None

    def gone(w):
        a = xwindow.attributes(w)
        return not a or a.map_state != xwindow.IS_VIEWABLE

    rounds = 0
    # Whether the side shows the About form and the question; a side that
    # showed neither in the first round is not waited for again.
    shows = {"about": True, "question": True}

    def wait_for(kind, find):
        if not shows[kind]:
            return None
        found = xwindow.poll(find, 5)
        if not found and rounds == 0:
            shows[kind] = False
        return found

    def one_round():
        """One turn of the loop; the number of actions it played."""
        n = 0
        for _ in range(5):
            click(PRESS)
            n += 1
            time.sleep(0.05)
        click(ABOUT)
        n += 1
        about = wait_for("about", lambda: other_window(ABOUT_TITLE))
        if about:
            click(OK, on=about)
            xwindow.poll(lambda: gone(about), 5)
        else:
            click(OK)
        n += 1
        click(NAME)
        xdo("type", "--delay", 10, "Ada%d" % rounds)
        click(SECRET)
        xdo("type", "--delay", 10, "hunter2")
        click(SIGN)
        n += 5
        time.sleep(0.1)
        click(BACKUP)
        n += 1
        question = wait_for("question", lambda: other_window())
        yes = backups == "yes" or (backups == "both" and rounds % 2 == 0)
        if question:
            xdo("mousemove", "--window", question, 10, 10, "key", "Return" if yes else "Escape")
            xwindow.poll(lambda: gone(question), 5)
        else:
            xdo("key", "Return" if yes else "Escape")
        n += 1
        for button in (5, 5, 4):
            click(LIST, button)
            n += 1
            time.sleep(0.05)
        return n

    start = time.monotonic()
    total = 0
    before = None
    counted = 0
    while time.monotonic() - start < seconds:
        if before is None and time.monotonic() - start >= warmup:
            before = usage(child.pid)
            # The anonymous memory kept is read after quiet spells only,
            # here and at the end: during activity it holds what a quiet
            # spell gives back.
            time.sleep(idle)
            quiet0 = usage(child.pid)
            counted = 0
        n = one_round()
        rounds += 1
        total += n
        counted += n
    if before is None:
        before = usage(child.pid)
        quiet0 = before
        counted = 0
    after = usage(child.pid)
    time.sleep(idle)
    quiet = usage(child.pid)
    print("actions=%d rss0_kb=%d rss1_kb=%d pss0_kb=%d pss1_kb=%d anon0_kb=%d anon1_kb=%d anon_quiet0_kb=%d fds0=%d "
          "fds1=%d rss_idle_kb=%d pss_idle_kb=%d anon_idle_kb=%d total_actions=%d"
          % (counted, before[0], after[0], before[1], after[1], before[3], after[3], quiet0[3], before[2], after[2],
             quiet[0], quiet[1], quiet[3], total))
    close_and_reap(child, window)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

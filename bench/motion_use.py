#!/usr/bin/python3
"""One side of bench/motion_bench.sh: a program's window resized through the
window manager, or its animation watched.

  motion_use.py resize ROUNDS -- PROGRAM ARGS...
  motion_use.py burst ROUNDS -- PROGRAM ARGS...
  motion_use.py random ROUNDS [--centred] -- PROGRAM ARGS...
  motion_use.py memory 0 -- PROGRAM ARGS...
  motion_use.py animate SECONDS -- PROGRAM ARGS...
  motion_use.py covered SECONDS -- PROGRAM ARGS...
  motion_use.py minimised SECONDS -- PROGRAM ARGS...

resize: starts the program, waits for its window ("Drovana sample") to show
the header's colour #2457a6, then ROUNDS times: sizes the window back to
the form's size, 640 x 720 (not timed; the sample's form takes no less),
waits 0.3 s, asks the window manager for a larger size (as a user's drag of
the border ends: a request the manager carries out), and times from the
request to the moment the window has the new size and its pixel two pixels
in from the right edge in the header's rows shows what the program paints
there at that size (read once, after an untimed first round, when nothing
moves). That pixel lies past the form's fixed width: it shows the new
frame, not the last frame's edge. Then ROUNDS / 4 rounds the same way after
1.5 s at the form's size (the first size of a drag that starts from a
window at rest), and 3 maximise rounds (_NET_WM_STATE), each restored
untimed. Prints "resize_ms=a,b,... rested_ms=a,b,... maximise_ms=a,b,c".

burst: a window ("Motion resize") whose layout keeps a marker 8 to 20
pixels in from its right edge at every size; ROUNDS sizes asked one right
after the other, as a quick drag of the border asks them: each timed from
its request to the moment the window has the size and shows the marker in
its place (pixel (width - 14, 20)), which only a frame laid out for that
size shows, the next asked at once. Prints "burst_ms=a,b,...".

random: the window of the resize rows given ROUNDS sizes at random (the
same sequence on every side, wider than the form and at least as high,
within the screen), each asked as soon as the window manager gave the one
before (a wild drag of the border); every 20th is watched: timed from its
request to the moment the window has the size and shows a frame laid out
for it. The probe is the resize rows' pixel, or with --centred the first
card's left edge, which a form that centres its cards moves at every width:
a pixel just inside it shows the card and one just outside shows the
background (colours read at the first size), which no frame of another
width shows together: a watched size is 24 pixels narrower or wider than
every size between it and the watched size before, which lies at the
other end (a program's frames may lag many sizes behind, but not behind
the size watched last). A watched moment whose probe ever read black is
counted. Prints "random_ms=a,b,... black=<moments>".

memory: the window at its first size, still for a moment: the anonymous
memory of the program's processes (/proc's smaps_rollup); then grown in 10
steps to 1600 x 1200 and brought back in 10 steps (each step waits for the
size and a moment for its frame), still again for 1.5 s: the anonymous
memory once more. Prints "anon_before_kb=a anon_after_kb=b buffer_kb=c"
(c: the 32-bit pixels of a picture of the first size).

animate: starts the program, waits for a window whose title starts with
"Motion bench " (the title tells the frames drawn so far, every half
second), then over SECONDS reads the frames, the processor time of the
program's processes and their threads' wake-ups (the times a thread went
to sleep and was woken, /proc's voluntary context switches) between two
changes of the title. Prints "fps=<frames per second> cpu=<percent of one
core> wakeups=<per second>".

covered: the same while a window of the screen's size lies over the
program's (the program goes on drawing where nobody sees it).

minimised: the same while the window manager keeps the window minimised;
the frames are read from the title before and after (a window that draws
no frames tells none).
"""
import ctypes
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import side_process  # noqa: E402
import xwindow  # noqa: E402  (side_process put its folder on the path)

x11, display = xwindow.x11, xwindow.display
x11.XResizeWindow.argtypes = [ctypes.c_void_p, xwindow.Window, ctypes.c_uint, ctypes.c_uint]


class SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


x11.XCreateWindow.restype = xwindow.Window
x11.XCreateWindow.argtypes = [ctypes.c_void_p, xwindow.Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                              ctypes.c_ulong, ctypes.POINTER(SetWindowAttributes)]
x11.XMapRaised.argtypes = [ctypes.c_void_p, xwindow.Window]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, xwindow.Window]

HEADER = bytes.fromhex("2457a6")
BASE = (600, 680)


def find(match):
    """A viewable window whose title `match` accepts, anywhere under the
    root (a window manager's frames hold the programs' windows)."""
    todo = [x11.XDefaultRootWindow(display)]
    while todo:
        window = todo.pop()
        name = xwindow.title(window)
        if name and match(name):
            a = xwindow.attributes(window)
            if a and a.map_state == xwindow.IS_VIEWABLE:
                return window
        todo.extend(xwindow.children(window))
    return None


def size(window):
    a = xwindow.attributes(window)
    return (a.width, a.height) if a else (0, 0)


def pixel(window, x, y):
    """The window's pixel as RGB bytes, or None."""
    image = x11.XGetImage(display, window, x, y, 1, 1, xwindow.ALL_PLANES, xwindow.Z_PIXMAP)
    if not image:
        return None
    raw = ctypes.string_at(image.contents.data, 4)
    x11.XFree(ctypes.c_void_p(image.contents.data))
    x11.XFree(image)
    return bytes([raw[2], raw[1], raw[0]])


def probe(window):
    w, h = size(window)
    return (w, h), pixel(window, w - 3, 20) if w > 3 and h > 20 else None


def request(window, width, height):
    x11.XResizeWindow(display, window, width, height)
    x11.XFlush(display)


def wait_until(condition, seconds=5.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.0002)
    return False


def settle(window, wanted, seconds=0.3):
    """Waits for the size, then for the picture to stay still a moment."""
    wait_until(lambda: size(window) == wanted)
    time.sleep(seconds)


def send_state(window, add):
    event = xwindow.XEvent()
    event.xclient.type = xwindow.CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"_NET_WM_STATE", 0)
    event.xclient.format = 32
    event.xclient.data[0] = 1 if add else 0
    event.xclient.data[1] = x11.XInternAtom(display, b"_NET_WM_STATE_MAXIMIZED_VERT", 0)
    event.xclient.data[2] = x11.XInternAtom(display, b"_NET_WM_STATE_MAXIMIZED_HORZ", 0)
    event.xclient.data[3] = 1
    # SubstructureRedirectMask | SubstructureNotifyMask
    x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), ctypes.byref(event))
    x11.XFlush(display)


def resize(rounds, window):
    # The form's own size, which every side takes (the sample's form is
    # no smaller).
    base = FORM
    request(window, *base)
    settle(window, base)
    # What the program paints at a new size, where the probe looks.
    first = (base[0] + 100, base[1] + 80)
    request(window, *first)
    settle(window, first, 1.0)
    painted = probe(window)[1]

    def timed(i, rest):
        request(window, *base)
        settle(window, base, rest)
        wanted = (base[0] + 60 + (i * 37) % 140, base[1] + 40 + (i * 23) % 100)
        start = time.monotonic()
        request(window, *wanted)
        if wait_until(lambda: probe(window) == (wanted, painted)):
            return (time.monotonic() - start) * 1000
        return float("nan")
    times = [timed(i, 0.3) for i in range(rounds)]
    # The first size of a drag that starts from a window at rest.
    rested = [timed(i, 1.5) for i in range(max(1, rounds // 4))]
    request(window, *base)
    settle(window, base)
    maximised = []
    for _ in range(3):
        start = time.monotonic()
        send_state(window, True)
        if wait_until(lambda: size(window)[0] > 1000 and probe(window)[1] == painted):
            maximised.append((time.monotonic() - start) * 1000)
        else:
            maximised.append(float("nan"))
        time.sleep(0.3)
        send_state(window, False)
        settle(window, base, 0.5)
    return times, rested, maximised


def edge_probe(window):
    w, h = size(window)
    return (w, h), pixel(window, w - 14, 20) if w > 14 and h > 20 else None


def burst(rounds, window):
    request(window, *BASE)
    settle(window, BASE, 1.0)
    marker = edge_probe(window)[1]
    times = []
    for i in range(rounds):
        wanted = (BASE[0] + 60 + (i * 37) % 140, BASE[1] + 40 + (i * 23) % 100)
        start = time.monotonic()
        request(window, *wanted)
        if wait_until(lambda: edge_probe(window) == (wanted, marker), 2.0):
            times.append((time.monotonic() - start) * 1000)
        else:
            times.append(float("nan"))
    return times


# The first card of the sample's form: where it lies at the form's own
# size (640 x 720), and how much of the extra width and height moves it.
CARD = (24, 88, 592, 220)
FORM = (640, 720)


def card_probes(width, height):
    """The points just inside and just outside the card's left edge at a
    window of this size, halfway down the card."""
    left = CARD[0] + max(0, width - FORM[0]) // 2
    y = CARD[1] + max(0, height - FORM[1]) // 2 + CARD[3] // 2
    return (left + 6, y), (left - 8, y)


def random_sizes(rounds, first, seed=20):
    import random as rnd
    gen = rnd.Random(seed)
    root = xwindow.attributes(x11.XDefaultRootWindow(display))
    # Past the peer's header, which ends at the first width.
    least = first[0] + 16
    most = (min(first[0] + 460, root.width - 40), min(first[1] + 240, root.height - 60))
    sizes = []
    for i in range(rounds):
        if (i + 1) % 20:
            w = gen.randint(least + 44, most[0] - 44)
        elif (i + 1) // 20 % 2:
            w = gen.randint(least, least + 20)
        else:
            w = gen.randint(most[0] - 20, most[0])
        sizes.append((w, gen.randint(first[1], most[1])))
    return sizes


def random_resizes(rounds, window, centred):
    first = FORM
    request(window, *first)
    settle(window, first, 1.0)
    if centred:
        inside, outside = card_probes(*first)
        colours = (pixel(window, *inside), pixel(window, *outside))

        def shows(wanted):
            if size(window) != wanted:
                return False
            i, o = card_probes(*wanted)
            return (pixel(window, *i), pixel(window, *o)) == colours
    else:
        big = (first[0] + 100, first[1] + 80)
        request(window, *big)
        settle(window, big, 1.0)
        painted = probe(window)[1]

        def shows(wanted):
            return probe(window) == (wanted, painted)
    black = bytes(3)
    times, blacks = [], 0
    for i, wanted in enumerate(random_sizes(rounds, first)):
        start = time.monotonic()
        request(window, *wanted)
        if (i + 1) % 20:
            wait_until(lambda: size(window) == wanted, 2.0)
            continue
        seen_black = []

        def done():
            w, h = size(window)
            # A window that shrank between the two reads has no pixel there.
            if w > 3 and h > 20 and pixel(window, w - 3, 20) == black and size(window) == (w, h):
                seen_black.append(1)
            return shows(wanted)
        if wait_until(done, 2.0):
            times.append((time.monotonic() - start) * 1000)
        else:
            times.append(float("nan"))
        blacks += 1 if seen_black else 0
    return times, blacks


def field_total(path, name):
    """The sum of the numbers after `name` on the lines of a /proc file
    (0 for a file gone)."""
    total = 0
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(name):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def anonymous_kb(pids):
    return sum(field_total("/proc/%d/smaps_rollup" % pid, "Anonymous:") for pid in pids)


def memory(window, child):
    first = size(window)
    time.sleep(1.5)
    before = anonymous_kb(side_process.tree(child.pid))
    top = (1600, 1200)
    steps = 10
    path = [(first[0] + (top[0] - first[0]) * k // steps, first[1] + (top[1] - first[1]) * k // steps)
            for k in range(1, steps + 1)]
    for wanted in path + path[-2::-1] + [first]:
        request(window, *wanted)
        wait_until(lambda: size(window) == wanted, 2.0)
        time.sleep(0.05)
    if size(window) != first:
        return None
    time.sleep(1.5)
    after = anonymous_kb(side_process.tree(child.pid))
    return before, after, first[0] * first[1] * 4 // 1024


def cpu_seconds(pids):
    ticks = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def wakeups(pids):
    """The times the processes' threads went to sleep so far."""
    count = 0
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tasks:
            count += field_total("/proc/%d/task/%s/status" % (pid, tid), "voluntary_ctxt_switches:")
    return count


def frames_at_change(window, seconds=3.0):
    """Waits for the title to change; the frames it tells, and when."""
    before = xwindow.title(window)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = xwindow.title(window)
        if now != before and now and now.startswith("Motion bench "):
            return int(now.split()[-1]), time.monotonic()
        time.sleep(0.002)
    return None


def usage(child):
    pids = side_process.tree(child.pid)
    return cpu_seconds(pids), wakeups(pids)


def animate(seconds, window, child):
    time.sleep(1.0)
    first = frames_at_change(window)
    cpu0, woken0 = usage(child)
    time.sleep(seconds)
    last = frames_at_change(window)
    cpu1, woken1 = usage(child)
    if not first or not last:
        return None
    wall = last[1] - first[1]
    return (last[0] - first[0]) / wall, 100 * (cpu1 - cpu0) / wall, (woken1 - woken0) / wall


def cover():
    """A window of the screen's size over every other (the window manager
    leaves it where it is); its id."""
    root = x11.XDefaultRootWindow(display)
    screen = xwindow.attributes(root)
    attrs = SetWindowAttributes()
    attrs.override_redirect = 1
    attrs.background_pixel = 0x808080
    # CWBackPixel | CWOverrideRedirect
    window = x11.XCreateWindow(display, root, 0, 0, screen.width, screen.height, 0, 0, 1, None,
                               (1 << 1) | (1 << 9), ctypes.byref(attrs))
    x11.XMapRaised(display, window)
    x11.XSync(display, 0)
    return window


def iconify(window):
    """Asks the window manager to minimise the window, as its minimise
    button does (the client's top-level, not the manager's frame)."""
    event = xwindow.XEvent()
    event.xclient.type = xwindow.CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_CHANGE_STATE", 0)
    event.xclient.format = 32
    event.xclient.data[0] = 3  # IconicState
    x11.XSendEvent(display, x11.XDefaultRootWindow(display), 0, (1 << 20) | (1 << 19), ctypes.byref(event))
    x11.XSync(display, 0)


def hidden(seconds, window, child, how):
    """The animation while the window is covered or minimised: frames,
    processor time and wake-ups as `animate` reads them; the frames from
    the title at both ends, which a window that draws none leaves as it
    was."""
    time.sleep(1.0)
    if how == "covered":
        over = cover()
    else:
        iconify(window)
        if not wait_until(lambda: xwindow.attributes(window).map_state != xwindow.IS_VIEWABLE, 5.0):
            return None
        over = None
    time.sleep(0.5)
    frames0, start = int(xwindow.title(window).split()[-1]), time.monotonic()
    cpu0, woken0 = usage(child)
    time.sleep(seconds)
    cpu1, woken1 = usage(child)
    frames1, wall = int(xwindow.title(window).split()[-1]), time.monotonic() - start
    if over:
        x11.XDestroyWindow(display, over)
        x11.XSync(display, 0)
    return (frames1 - frames0) / wall, 100 * (cpu1 - cpu0) / wall, (woken1 - woken0) / wall


def main(argv):
    centred = len(argv) > 2 and argv[2] == "--centred"
    if centred:
        argv = argv[:2] + argv[3:]
    modes = ("resize", "burst", "random", "memory", "animate", "covered", "minimised")
    if len(argv) < 4 or argv[0] not in modes or argv[2] != "--":
        sys.stderr.write(__doc__)
        return 2
    mode, amount, program = argv[0], float(argv[1]), argv[3:]
    child = subprocess.Popen(program, start_new_session=True, stdout=subprocess.DEVNULL)
    window = None
    try:
        if mode in ("resize", "burst", "random", "memory"):
            name = "Motion resize" if mode == "burst" else "Drovana sample"
            window = xwindow.poll(lambda: find(lambda t: t == name), 30)
            if not window or not wait_until(lambda: pixel(window, 10, 10) == HEADER, 30):
                sys.stderr.write("motion_use.py: no window\n")
                return 1
            if mode == "burst":
                print("burst_ms=%s" % ",".join("%.2f" % t for t in burst(int(amount), window)))
                return 0
            if mode == "random":
                times, blacks = random_resizes(int(amount), window, centred)
                print("random_ms=%s black=%d" % (",".join("%.2f" % t for t in times), blacks))
                return 0
            if mode == "memory":
                result = memory(window, child)
                if not result:
                    sys.stderr.write("motion_use.py: the window did not come back to its first size\n")
                    return 1
                print("anon_before_kb=%d anon_after_kb=%d buffer_kb=%d" % result)
                return 0
            times, rested, maximised = resize(int(amount), window)
            print("resize_ms=%s rested_ms=%s maximise_ms=%s" % tuple(
                ",".join("%.2f" % t for t in series) for series in (times, rested, maximised)))
        else:
            window = xwindow.poll(lambda: find(lambda t: t.startswith("Motion bench ")), 30)
            if mode == "animate":
                result = window and animate(amount, window, child)
            else:
                result = window and hidden(amount, window, child, mode)
            if not result:
                sys.stderr.write("motion_use.py: no frames seen\n")
                return 1
            print("fps=%.1f cpu=%.1f wakeups=%.0f" % result)
        return 0
    finally:
        if window:
            side_process.close_and_reap(child, window)
        else:
            child.kill()
            child.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""The process of a benchmark side: its whole tree, and its end."""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import xwindow  # noqa: E402


def tree(root):
    """The pids of the process and everything it started."""
    parent = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parent[int(name)] = int(fields[1])
            except OSError:
                pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(p for p, pp in parent.items() if pp == pid)
    return out


def close_and_reap(child, window):
    """Closes the side's window as its close box would, then ends whatever
    of its process group is left."""
    xwindow.main(["close", str(window)])
    try:
        child.wait(10)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    child.wait()


def form_window(colour, seconds):
    """The side's form: the viewable top-level window at least 400 wide whose
    picture shows `colour` (a browser names its windows its own way, so the
    colour finds it, not the title), and where that colour starts; None when
    none shows within `seconds`."""
    root = xwindow.x11.XDefaultRootWindow(xwindow.display)

    def header(window):
        p = xwindow.pixels(window)
        if not p:
            return None
        for y, row in enumerate(p[2]):
            at = row.find(colour)
            while at >= 0 and at % 3:
                at = row.find(colour, at + 1)
            if at >= 0:
                return (at // 3, y)
        return None

    def shown():
        for window in xwindow.children(root):
            a = xwindow.attributes(window)
            if a and a.map_state == xwindow.IS_VIEWABLE and a.width >= 400:
                at = header(window)
                if at:
                    return window, at
        return None

    return xwindow.poll(shown, seconds)

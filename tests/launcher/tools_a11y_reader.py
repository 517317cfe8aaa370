# Reads the accessible tree of a running program as an assistive tool does,
# over the accessibility bus: every node under the program's application
# (depth, role, name and the states that matter here), one line each, and
# the node that has the focus. Run by Debian's own python3 with the
# program's pid.
import os
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from a11y_app import application  # noqa: E402

pid = int(sys.argv[1])
app = application(pid)

KEPT = ("focusable", "focused", "showing", "enabled", "visible")


def walk(node, depth):
    s = node.getState()
    names = sorted(n for n in (pyatspi.stateToString(x) for x in s.getStates()) if n in KEPT)
    print("node|%d|%s|%s|%s" % (depth, node.getRoleName(), node.name, ",".join(names)))
    if s.contains(pyatspi.STATE_FOCUSED):
        print("focus|%s|%s" % (node.getRoleName(), node.name))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)


for i in range(app.childCount):
    walk(app.getChildAtIndex(i), 1)

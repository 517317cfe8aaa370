# One assistive-tool walk over an application's windows: role, name,
# states and extents of every object. Prints the walk's seconds and the
# number of objects. Run by Debian's own python3.
import sys
import time

import pyatspi

pid = int(sys.argv[1])
desktop = pyatspi.Registry.getDesktop(0)
app = None
for i in range(desktop.childCount):
    a = desktop.getChildAtIndex(i)
    if a is not None and a.get_process_id() == pid:
        app = a
if app is None:
    print("no-application")
    sys.exit(1)


def walk(node):
    node.getRoleName()
    node.name
    node.getState().getStates()
    try:
        node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        pass
    count = 1
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            count += walk(child)
    return count


start = time.perf_counter()
count = walk(app)
print("%f %d" % (time.perf_counter() - start, count))

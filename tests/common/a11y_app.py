# The application of a running program on the accessibility bus, found by
# its process id as an assistive tool finds it. The readers of the tests
# import it; without one the program prints "no-application" and exits 1.
import sys

import pyatspi

# The library's own bound for a call (0.8 s) fails a program that is only
# slow, on a busy machine, as one that has gone.
pyatspi.setTimeout(10000, 15000)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    app = None
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.get_process_id() == pid:
            app = a
    if app is None:
        print("no-application")
        sys.exit(1)
    return app

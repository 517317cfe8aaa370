# A stand-in for the desktop's input-method panel, started by the test's
# IBus daemon: it writes each place where an input context asks for its
# candidate window to open (screen coordinates: x y width height) as a line
# of the file named by its one argument.
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, IBus  # noqa: E402


class Panel(IBus.PanelService):
    def __init__(self, bus, out):
        super().__init__(connection=bus.get_connection(), object_path=IBus.PATH_PANEL)
        self.out = out

    def do_set_cursor_location(self, x, y, width, height):
        with open(self.out, "a") as f:
            f.write("%d %d %d %d\n" % (x, y, width, height))


def main():
    IBus.init()
    bus = IBus.Bus()
    if not bus.is_connected():
        sys.exit(1)
    loop = GLib.MainLoop()
    bus.connect("disconnected", lambda _bus: loop.quit())
    panel = Panel(bus, sys.argv[1])
    bus.request_name(IBus.SERVICE_PANEL, 0)
    loop.run()
    del panel


main()

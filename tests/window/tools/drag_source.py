#!/usr/bin/python3
# A small drag source on the desktop for the drop tests: a window at a given
# place that drags a list of file URIs (or plain text) with the copy, move
# and link actions, and writes the action the drop target chose when the
# drag ends, then quits.
#   drag_source.py OUT MODE X Y [URI...]   MODE: files | text
# OUT.ready appears once the window is on the screen.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

out, mode, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
uris = sys.argv[5:]

window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL)
window.set_decorated(False)
window.set_default_size(80, 80)
window.move(x, y)
box = Gtk.EventBox()
window.add(box)
target = "text/uri-list" if mode == "files" else "text/plain"
box.drag_source_set(
    Gdk.ModifierType.BUTTON1_MASK,
    [Gtk.TargetEntry.new(target, 0, 0)],
    Gdk.DragAction.COPY | Gdk.DragAction.MOVE | Gdk.DragAction.LINK,
)


def on_get(widget, context, data, info, time):
    if mode == "files":
        data.set_uris(uris)
    else:
        data.set_text("just some text", -1)


def on_end(widget, context):
    with open(out, "w") as f:
        f.write("%d\n" % int(context.get_selected_action()))
    Gtk.main_quit()


def on_map(widget, event):
    open(out + ".ready", "w").close()
    return False


box.connect("drag-data-get", on_get)
box.connect("drag-end", on_end)
window.connect("map-event", on_map)
window.show_all()
Gtk.main()

# Reads a running form as an assistive tool does, over the accessibility
# bus: the application of the given process, its frame and every element
# under it (role, name, states, screen extents), a hit test at a screen
# point, the action names, and an edit's text set and read back; then
# listens to the form's events until a name change to "end" (printing
# "ready" once it listens). Prints one line per finding; run by Debian's
# own python3.
import os
import sys

import pyatspi

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from a11y_app import application  # noqa: E402
from gi.repository import GLib

pid, hit_x, hit_y = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
app = application(pid)


def states(node):
    s = node.getState()
    names = [pyatspi.stateToString(x) for x in s.getStates()]
    return ",".join(sorted(n for n in names if n in ("focused", "checked", "showing", "enabled", "editable", "defunct")))


def walk(node, depth):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) if depth > 1 else None
    box = "%d,%d,%d,%d" % (ext.x, ext.y, ext.width, ext.height) if ext else "-"
    print("node|%d|%s|%s|%s|%s" % (depth, node.getRoleName(), node.name, states(node), box))
    if depth > 1:
        try:
            action = node.queryAction()
            print("actions|%s|%s" % (node.name, ",".join(action.getName(i) for i in range(action.nActions))))
        except NotImplementedError:
            pass
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1)
        if child is not None and child.getRoleName() == "entry":
            child.queryEditableText().setTextContents("typed")
            text = child.queryText()
            print("edit|%s" % text.getText(0, -1))
            text.addSelection(1, 3)
            print("sel|%d|%d|%d" % ((text.getNSelections(),) + tuple(text.getSelection(0))))
            text.setCaretOffset(2)
            print("caret|%d|%d" % (text.caretOffset, text.getNSelections()))
            print("word|%s|%d|%d" % tuple(text.getTextAtOffset(2, pyatspi.TEXT_BOUNDARY_WORD_START)))
        if child is not None and child.getRoleName() == "password text":
            # A field offers its text, masked, and no value of its own.
            print("password|%s|%s" % (child.queryText().getText(0, -1),
                                      "Value" in child.get_interfaces()))


for i in range(app.childCount):
    walk(app.getChildAtIndex(i), 1)
frame = app.getChildAtIndex(0)
top = frame.getChildAtIndex(frame.childCount - 1)
found = top.queryComponent().getAccessibleAtPoint(hit_x, hit_y, pyatspi.DESKTOP_COORDS)
print("hit|%s|%s" % (found.getRoleName() if found else "-", found.name if found else "-"))


def heard(event):
    try:
        source = event.source
        if event.type == "object:state-changed:focused" and event.detail1:
            print("focus|%s" % source.name)
        elif event.type.startswith("object:property-change:accessible-name"):
            print("name|%s" % event.any_data)
            if event.any_data == "end":
                pyatspi.Registry.stop()
        elif event.type.startswith("object:children-changed"):
            try:
                child = event.any_data.name or "-"
            except (GLib.Error, AttributeError):  # a child that is gone
                child = "-"
            print("children|%s|%s|%s" % (event.type.split(":")[2], source.getRoleName(), child))
        elif event.type == "object:state-changed:defunct":
            print("defunct")
    except GLib.Error as error:  # an object that went while its event travelled
        print("gone|%s" % error.message)
    sys.stdout.flush()


for kind in ("object:state-changed:focused", "object:property-change:accessible-name",
             "object:children-changed", "object:state-changed:defunct"):
    pyatspi.Registry.registerEventListener(heard, kind)
# A bound for a broken run only: the test ends the loop with its last event.
GLib.timeout_add_seconds(60, pyatspi.Registry.stop)
print("ready")
sys.stdout.flush()
pyatspi.Registry.start()

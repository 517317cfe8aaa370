# Uses the sample as a screen reader's user does: with the keyboard, and
# with the assistive tool's action on a button, while listening on the
# accessibility bus to what a screen reader hears (focus, text changes and
# caret moves, name changes, windows). Each step waits for what the one
# before it must have told; every event heard is printed, one a line:
#   focus|role|name        insert|name|offset|length|text
#   delete|name|offset|length|text        caret|name|offset
#   name|role|new name     window|kind|role|name      actions|name|names
#   children|kind|frame's role|child's role     up|name|roles of the ancestors
#   offers|name|text interfaces    text|text      extents|parent's role|x,y,w,h
#   opened|role|name (what holds the keyboard as the form opened)
# and "step|what" as each step starts, "done" at the end or "stuck|step"
# when a step's events do not come. Run by Debian's own python3 with the
# program's pid and the client point of the Name field on the screen.
import os
import subprocess
import sys

import pyatspi
from gi.repository import GLib

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from a11y_app import application  # noqa: E402

pid, field_x, field_y = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
app = application(pid)
heard = []


def out(line):
    print(line)
    sys.stdout.flush()


def say(line):
    heard.append(line)
    out(line)


def on_event(event):
    try:
        source, kind = event.source, event.type
        if kind == "object:state-changed:focused" and event.detail1:
            say("focus|%s|%s" % (source.getRoleName(), source.name))
        elif kind.startswith("object:text-changed:"):
            say("%s|%s|%d|%d|%s" % (kind.split(":")[2], source.name, event.detail1, event.detail2, event.any_data))
        elif kind == "object:text-caret-moved":
            say("caret|%s|%d" % (source.name, event.detail1))
        elif kind.startswith("object:property-change:accessible-name"):
            say("name|%s|%s" % (source.getRoleName(), event.any_data))
        elif kind.startswith("window:"):
            say("window|%s|%s|%s" % (kind.split(":")[1], source.getRoleName(), source.name))
        elif kind.startswith("object:children-changed:") and source.getRoleName() in ("frame", "dialog"):
            child = event.any_data
            say("children|%s|%s|%s" % (kind.split(":")[2], source.getRoleName(), child.getRoleName() if child else "-"))
        if kind == "object:state-changed:focused" and event.detail1 and source.name == "OK":
            # Where the control is, asked first of the event's source.
            say("up|OK|%s" % ">".join(ancestors(source)))
    except GLib.Error as error:  # an object that went while its event travelled
        say("gone|%s" % error.message)
    advance()


def ancestors(node):
    roles = []
    node = node.parent
    while node is not None and len(roles) < 20:
        roles.append(node.getRoleName())
        node = node.parent
    return roles


def offers(role, name, root=None):
    node = find(root or app, role, name)
    kinds = [kind for kind in ("Text", "EditableText", "Value") if kind in node.get_interfaces()]
    out("offers|%s|%s" % (name, ",".join(kinds)))
    return node


def read_about():
    dialog = next(app.getChildAtIndex(i) for i in range(app.childCount)
                  if app.getChildAtIndex(i).getRoleName() == "dialog")
    for role, name in (("push button", "OK"), ("label", "A sample of the Drovana runtime.")):
        offers(role, name, dialog)
    text = find(dialog, "label", "A sample of the Drovana runtime.").queryText()
    out("text|%s" % text.getText(0, -1))


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30"] + list(keys), check=True)


def find(node, role, name):
    if node.getRoleName() == role and node.name == name:
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        found = child and find(child, role, name)
        if found:
            return found
    return None


def act(role, name):
    node = find(app, role, name)
    action = node.queryAction()
    out("actions|%s|%s" % (name, ",".join(action.getName(i) for i in range(action.nActions))))
    action.doAction(0)


def show_actions(role, name):
    action = find(app, role, name).queryAction()
    out("actions|%s|%s" % (name, ",".join(action.getName(i) for i in range(action.nActions))))


def has(line):
    return line in heard


def count(prefix):
    return sum(1 for h in heard if h.startswith(prefix))


def heard_after(prefix, line):
    """Whether the line was heard after the first line that begins so."""
    first = next((i for i, h in enumerate(heard) if h.startswith(prefix)), None)
    return first is not None and line in heard[first + 1:]


# Each step: what it does, then what must have been heard before the next.
STEPS = [
    ("click into Name",
     lambda: subprocess.run(["xdotool", "mousemove", str(field_x), str(field_y), "click", "1"], check=True),
     lambda: has("focus|entry|Name")),
    ("type Ann", lambda: key("A", "n", "n"), lambda: count("insert|Name|") == 3 and count("caret|Name|") == 3),
    ("Backspace", lambda: key("BackSpace"), lambda: count("delete|Name|") == 1 and count("caret|Name|") == 4),
    ("Tab to the password", lambda: key("Tab"), lambda: has("focus|password text|Password")),
    ("type the password", lambda: key("p", "w"),
     lambda: count("insert|Password|") == 2 and count("caret|Password|") == 2),
    ("Tab to Sign", lambda: key("Tab"), lambda: has("focus|push button|Sign")),
    ("Space", lambda: key("space"), lambda: any(h.startswith("name|label|Signed by") for h in heard)),
    # The button is found where the reader first met it, though the
    # keyboard left it long ago.
    ("press Press me", lambda: act("push button", "Press me"), lambda: has("name|label|Pressed 1 times")),
    ("actions of the rest", lambda: (show_actions("label", "Pressed 1 times"), show_actions("entry", "Name")),
     lambda: True),
    ("what each offers",
     lambda: [offers(role, name) for role, name in (("push button", "Sign"), ("label", "Pressed 1 times"),
                                                     ("entry", "Name"), ("password text", "Password"))],
     lambda: True),
    # The box opens with its button holding the keyboard. Its title is set
    # by its creation callback, which may run just after the box took the
    # focus (a slow build): its name then follows its activation.
    ("open About", lambda: act("push button", "About"),
     lambda: (has("window|activate|dialog|About the sample")
              or (has("window|activate|dialog|") and has("name|dialog|About the sample")))
     and heard_after("window|activate|dialog|", "focus|push button|OK")),
    ("read About", read_about, lambda: True),
    # The form that gets the keyboard back tells where it is.
    ("close About", lambda: key("Return"),
     lambda: count("window|activate|frame|Drovana sample") == 1 and count("focus|push button|About") == 2),
]
step = [-1]


def advance():
    while step[0] < 0 or STEPS[step[0]][2]():
        step[0] += 1
        if step[0] == len(STEPS):
            out("done")
            pyatspi.Registry.stop()
            return
        out("step|%s" % STEPS[step[0]][0])
        STEPS[step[0]][1]()


def stuck():
    out("stuck|%s" % (STEPS[step[0]][0] if step[0] >= 0 else "-"))
    pyatspi.Registry.stop()


for kind in ("object:state-changed:focused", "object:text-changed", "object:text-caret-moved",
             "object:property-change:accessible-name", "object:children-changed", "window:activate",
             "window:deactivate"):
    pyatspi.Registry.registerEventListener(on_event, kind)
# A call to the program after the registrations: the program has heard of
# them before it answers, so the first step's events are not lost.
app.getChildAtIndex(0).name
# Where the form's top object is on the screen before any input.
main = next(app.getChildAtIndex(i) for i in range(app.childCount)
            if app.getChildAtIndex(i).getRoleName() == "frame")
top = main.getChildAtIndex(main.childCount - 1)
box = top.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
out("extents|%s|%d,%d,%d,%d" % (top.parent.getRoleName(), box.x, box.y, box.width, box.height))


def focused(node):
    if node.getState().contains(pyatspi.STATE_FOCUSED):
        return node
    for i in range(node.childCount):
        found = focused(node.getChildAtIndex(i))
        if found:
            return found
    return None


# The form opened with its first control holding the keyboard.
first = focused(main)
out("opened|%s|%s" % ((first.getRoleName(), first.name) if first else ("-", "-")))
GLib.idle_add(lambda: advance() and False)
# A bound for a broken run only: each step ends on its events.
GLib.timeout_add_seconds(120, stuck)
pyatspi.Registry.start()

#!/usr/bin/env python3
"""What a desktop's launcher is to a program it starts, on a Wayland
compositor: a full-screen toolkit window that the user (the compositor's
remote-desktop input, driven from here) presses a key in and clicks, and
that then asks the compositor for an activation token for that click, as a
launcher does before it starts a program. It prints, one line each:
"focused 1" or "focused 0" whenever the compositor says whether its window
is the active one, and "token <token>" once it has one. It runs until its
standard input closes."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


class RemoteInput:
    """Input through the compositor's remote-desktop session (whose devices
    last as long as this connection): a key gives the seat a keyboard (the
    active window then has it), the pointer is moved until it is over the
    window, and a click there is the input a token is made for."""

    IFACE = "org.gnome.Mutter.RemoteDesktop.Session"

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.session = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                                 "CreateSession").unpack()[0]
        self.call(self.session, self.IFACE, "Start")
        for pressed in (True, False):
            self.notify("NotifyKeyboardKeycode", "(ub)", (42, pressed))

    def call(self, path, iface, method, args=None):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args, None,
                                  Gio.DBusCallFlags.NONE, -1, None)

    def notify(self, method, signature, values):
        self.call(self.session, self.IFACE, method, GLib.Variant(signature, values))

    def move(self):
        self.notify("NotifyPointerMotionRelative", "(dd)", (1.0, 1.0))

    def click(self):
        for pressed in (True, False):
            self.notify("NotifyPointerButton", "(ib)", (272, pressed))


def main():
    window = Gtk.Window(title="launcher")
    window.add_events(Gdk.EventMask.ENTER_NOTIFY_MASK | Gdk.EventMask.BUTTON_PRESS_MASK)
    window.fullscreen()
    state = {"focused": None, "input": None, "entered": False, "token": False}

    def until_entered():
        if state["entered"]:
            return False
        state["input"].move()
        return True

    def on_state(_window, event):
        focused = bool(event.new_window_state & Gdk.WindowState.FOCUSED)
        if focused != state["focused"]:
            state["focused"] = focused
            say("focused %d" % focused)
        # The pointer is moved (again) until the compositor says it is over
        # the window, which fills the screen.
        fullscreen = bool(event.new_window_state & Gdk.WindowState.FULLSCREEN)
        if focused and fullscreen and state["input"] is None:
            state["input"] = RemoteInput()
            GLib.timeout_add(100, until_entered)
        return False

    def on_enter(_window, _event):
        if state["input"] and not state["entered"]:
            state["entered"] = True
            state["input"].click()
        return False

    def on_press(_window, _event):
        if not state["token"]:
            state["token"] = True
            context = Gdk.Display.get_default().get_app_launch_context()
            info = Gio.AppInfo.create_from_commandline(
                "true", "program", Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION)
            say("token %s" % context.get_startup_notify_id(info, []))
        return False

    window.connect("window-state-event", on_state)
    window.connect("button-press-event", on_press)
    window.connect("enter-notify-event", on_enter)
    window.show_all()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: Gtk.main_quit())
    Gtk.main()


if __name__ == "__main__":
    main()

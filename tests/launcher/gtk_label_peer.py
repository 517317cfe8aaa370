#!/usr/bin/env python3
"""A minimal GTK 3 program showing the sample's greeting in a label, the
peer that the high-density screen tests read beside the runtime's window.

  gtk_label_peer.py TITLE TEXT

The label's font is given in points (12 points: 16 pixels at 96 dots per
inch), dark on white as the sample draws its greeting; the window closes
as its close box closes it.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    title, text = sys.argv[1], sys.argv[2]
    css = Gtk.CssProvider()
    css.load_from_data(b"window { background: #ffffff; } label { color: #1d2733; font: 12pt sans-serif; }")
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window = Gtk.Window(title=title)
    window.set_default_size(480, 48)
    label = Gtk.Label(label=text)
    label.set_xalign(0)
    window.add(label)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()

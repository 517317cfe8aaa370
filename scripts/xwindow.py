#!/usr/bin/env python3
"""Looks at and closes a program's window on the X display, as a user would,
for scripts/run.sh. Only the X library itself is used (through ctypes).

  xwindow.py wait TITLE SECONDS          waits for a shown top-level window
                                         with that title; prints its id
  xwindow.py wait-pixel ID X Y RRGGBB SECONDS
                                         waits until the window's pixel at
                                         (X, Y) has that colour
  xwindow.py shot ID FILE.png            saves the window's picture
  xwindow.py close ID                    asks the window to close, as its
                                         close box does (WM_DELETE_WINDOW)
  xwindow.py gone ID SECONDS             waits until the window is gone

Waits poll the display with a bound; a command that runs out of time, or
whose window is not there, ends with exit code 1.
"""
import ctypes
import ctypes.util
import struct
import sys
import time
import zlib

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]

ALL_PLANES = ~0 & 0xFFFFFFFFFFFFFFFF
Z_PIXMAP = 2
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33

# A window that goes while it is read is no error here: the reads fail.
_ignore_errors = ERROR_HANDLER(lambda display, event: 0)
x11.XSetErrorHandler(_ignore_errors)

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("xwindow.py: no X display")


def children(window):
    root, parent = Window(), Window()
    kids = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                          ctypes.byref(count)):
        return []
    found = [kids[i] for i in range(count.value)]
    if kids:
        x11.XFree(kids)
    return found


def title(window):
    name = ctypes.c_char_p()
    if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return None
    text = name.value.decode("utf-8", "replace")
    x11.XFree(name)
    return text


def attributes(window):
    a = XWindowAttributes()
    return a if x11.XGetWindowAttributes(display, window, ctypes.byref(a)) else None


def find(wanted):
    for window in children(x11.XDefaultRootWindow(display)):
        if title(window) == wanted:
            a = attributes(window)
            if a and a.map_state == IS_VIEWABLE:
                return window
    return None


def pixels(window):
    """The window's picture: (width, height, rows of RGB bytes), or None."""
    a = attributes(window)
    if not a or a.map_state != IS_VIEWABLE:
        return None
    image = x11.XGetImage(display, window, 0, 0, a.width, a.height, ALL_PLANES, Z_PIXMAP)
    if not image:
        return None
    img = image.contents
    raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
    step = img.bits_per_pixel // 8
    rows = []
    for y in range(img.height):
        line = raw[y * img.bytes_per_line:y * img.bytes_per_line + img.width * step]
        # 24-bit true colour, stored as blue, green, red (and a pad byte).
        rgb = bytearray(img.width * 3)
        rgb[0::3] = line[2::step]
        rgb[1::3] = line[1::step]
        rgb[2::3] = line[0::step]
        rows.append(bytes(rgb))
    width, height = img.width, img.height
    x11.XFree(ctypes.c_void_p(img.data))
    x11.XFree(image)
    return width, height, rows


def poll(condition, seconds):
    end = time.monotonic() + float(seconds)
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            return None
        time.sleep(0.05)


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(data, 6)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) == 3 and argv[0] == "wait":
        window = poll(lambda: find(argv[1]), argv[2])
        if not window:
            return 1
        print(window)
        return 0
    if len(argv) == 6 and argv[0] == "wait-pixel":
        window, x, y, want = int(argv[1]), int(argv[2]), int(argv[3]), bytes.fromhex(argv[4])

        def matches():
            picture = pixels(window)
            if not picture or y >= picture[1] or x >= picture[0]:
                return False
            return picture[2][y][3 * x:3 * x + 3] == want

        return 0 if poll(matches, argv[5]) else 1
    if len(argv) == 3 and argv[0] == "shot":
        picture = pixels(int(argv[1]))
        if not picture:
            return 1
        write_png(argv[2], *picture)
        return 0
    if len(argv) == 2 and argv[0] == "close":
        window = int(argv[1])
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XSync(display, 0)
        return 0
    if len(argv) == 3 and argv[0] == "gone":
        window = int(argv[1])
        gone = poll(lambda: not attributes(window) or attributes(window).map_state != IS_VIEWABLE, argv[2])
        return 0 if gone else 1
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

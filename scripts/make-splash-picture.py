#!/usr/bin/env python3
"""Draws the built-in splash picture (470 x 170, plain RGB PNG) and writes it
with the C++ include that compiles it into the core library.

Usage: scripts/make-splash-picture.py  (from the repository root)
"""
import struct
import zlib

W, H = 470, 170


def pixel(x, y):
    # A deep blue ground that lightens towards the top, a pale band where
    # the progress line stands and a small mark of three squares.
    t = y / (H - 1)
    r, g, b = int(24 + 20 * (1 - t)), int(46 + 30 * (1 - t)), int(92 + 60 * (1 - t))
    if 94 <= y < 124:
        r, g, b = 236, 238, 242
    for i, (mx, my) in enumerate(((205, 28), (229, 28), (253, 28))):
        if mx <= x < mx + 14 and my <= y < my + 14 + 8 * (i % 2):
            r, g, b = 240, 180 - 40 * i, 60
    return bytes((r, g, b))


def png():
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(W)) for y in range(H))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    data = png()
    with open("resources/default_splash.png", "wb") as f:
        f.write(data)
    lines = ["// The built-in splash picture (resources/default_splash.png), made by",
             "// scripts/make-splash-picture.py. Do not edit.",
             "static const unsigned char kDefaultSplashPng[] = {"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % c for c in data[i:i + 16]) + ",")
    lines.append("};")
    with open("src/host/jx_defaultsplash.inc", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
